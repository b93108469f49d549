// Construction, start, defaults and the exchange between the state fields and the controls.
#include <QComboBox>
#include <cstdio>

#include "media/framework/TextFunctions.h"
#include "platform/ui/BitmapButton.h"
#include "platform/ui/CSpinControl.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/QtText.h"
#include "platform/ui/VolumeSlider.h"
#include "profile/OptionTables.h"
#include "profile/panel/TabSettings.h"
#include "profile/panel/TabSettingsTemplate.h"

using namespace tabsettings;

CTabSettings::CTabSettings(TabSettingsOwner& owner, QWidget* parent, const CaptureDeviceServices& devices)
    : Dialog(parent),
      m_owner(&owner),
      m_devices(devices),
      m_panelBrush(QColor(54, 54, 54)),
      m_controlBrush(QColor(45, 45, 45)),
      m_dropListBrush(QColor(74, 74, 74)),
      m_editBrush(QColor(96, 96, 96)) {
  Create(TabSettingsTemplate());
  for (const TemplateComboItems& list : TabSettingsComboItems()) {
    QComboBox* combo = Combo(list.id);
    for (const std::u16string& item : list.items) combo->addItem(ToQString(item));
    combo->setCurrentIndex(-1);
  }
  Show(kAutoAdjustGroup, false);
  RouteNotifications();
}

CTabSettings::~CTabSettings() = default;

bool CTabSettings::OnInitDialog() {
  return true;
}

void CTabSettings::LoadDefaults(bool) {}

bool CTabSettings::UpdateData(bool save) {
  DoDataExchange(save);
  return true;
}

void CTabSettings::DoDataExchange(bool) {}
