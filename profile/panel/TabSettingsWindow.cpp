// The panel as a window: control access, commands and messages, colours, painting, tool tips
// and the routing of the controls' notifications.
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QPaintEvent>

#include "media/framework/TextFunctions.h"
#include "platform/ui/CEditFlat.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/QtText.h"
#include "platform/win32/WideFormat.h"
#include "profile/panel/TabSettings.h"
#include "profile/panel/TabSettingsTemplate.h"

using namespace tabsettings;

QComboBox* CTabSettings::Combo(int id) const { return qobject_cast<QComboBox*>(Item(id)); }
CheckBox* CTabSettings::Box(int id) const { return qobject_cast<CheckBox*>(Item(id)); }
bool CTabSettings::Checked(int id) const { return Box(id)->GetCheck() == 1; }
void CTabSettings::SetChecked(int id, bool checked) { Box(id)->SetCheck(checked ? 1 : 0); }
void CTabSettings::Enable(int id, bool enable) { Item(id)->setEnabled(enable); }
void CTabSettings::Show(int id, bool show) { Item(id)->setVisible(show); }
std::u16string CTabSettings::Text(int id) const { return GetWindowText(Item(id)); }
void CTabSettings::SetText(int id, const std::u16string& text) { SetWindowText(Item(id), text); }

int CTabSettings::Number(int id) const {
  int value = 0;
  StringToInt(Text(id), value);
  return value;
}

void CTabSettings::SetNumber(int id, int value) { SetText(id, FormatUtf16(u"%d", value)); }

void CTabSettings::SetComboText(int, const std::u16string&) {}
std::u16string CTabSettings::ComboText(int) const { return {}; }
bool CTabSettings::HasSelection(int id) const { return Combo(id)->currentIndex() >= 0; }

int CTabSettings::GetServerState(const std::u16string&) { return 0; }
VDCore::ICoreSettings* CTabSettings::CoreSettings() { return nullptr; }
void CTabSettings::Apply() { m_owner->ApplyDeviceSelection(1); }

std::u16string CTabSettings::OnToolTipNeedText(int) { return {}; }
ControlColours CTabSettings::OnCtlColor(WindowClass, UINT, int) const { return {}; }
void CTabSettings::ApplyColours() {}
void CTabSettings::OnPaint(QPainter&) {}

void CTabSettings::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  OnPaint(painter);
}

void CTabSettings::OnCommand(int) {}
bool CTabSettings::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return Dialog::OnMessage(message, wParam, lParam);
}
void CTabSettings::reject() { OnCancel(); }
void CTabSettings::closeEvent(QCloseEvent* event) {
  OnOK();
  event->ignore();
}
bool CTabSettings::eventFilter(QObject* watched, QEvent* event) { return Dialog::eventFilter(watched, event); }
void CTabSettings::RouteNotifications() {}
