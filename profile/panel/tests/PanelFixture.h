#pragma once
// The panel started with the recording owner and stand-in capture devices, shown offscreen, and
// the user's actions on its controls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/CEditFlat.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/QtText.h"
#include "platform/win32/WideString.h"
#include "profile/panel/TabSettings.h"
#include "profile/panel/testsupport/DeviceStandIns.h"
#include "profile/panel/testsupport/FakeTabSettingsOwner.h"

class PanelTest : public ::testing::Test {
 protected:
  PanelTest() { ResetDeviceStandIns(); }

  // Makes and starts the panel over the stand-ins set so far, with the defaults loaded and shown.
  CTabSettings& Start(bool defaults = true) {
    panel = std::make_unique<CTabSettings>(owner, nullptr, StandInDeviceServices());
    panel->OnInitDialog();
    if (defaults) {
      panel->LoadDefaults(true);
      panel->UpdateData(false);
    }
    panel->show();
    // Focus changes (an edit left) need the window active.
    QApplication::setActiveWindow(panel.get());
    return *panel;
  }

  QWidget* Item(int id) const { return panel->GetDlgItem(id); }
  QComboBox* Combo(int id) const { return qobject_cast<QComboBox*>(Item(id)); }
  CheckBox* Box(int id) const { return qobject_cast<CheckBox*>(Item(id)); }
  QLineEdit* Edit(int id) const { return qobject_cast<CEditFlat*>(Item(id))->LineEdit(); }
  std::u16string Text(int id) const { return GetWindowText(Item(id)); }
  std::vector<std::u16string> Items(int id) const {
    std::vector<std::u16string> items;
    for (int i = 0; i < Combo(id)->count(); ++i) items.push_back(FromQString(Combo(id)->itemText(i)));
    return items;
  }
  std::u16string Selected(int id) const {
    const int index = Combo(id)->currentIndex();
    return index < 0 ? std::u16string() : FromQString(Combo(id)->itemText(index));
  }

  // The user picks the item (CBN_SELCHANGE).
  void Choose(int id, const std::u16string& item) {
    const int index = Combo(id)->findText(ToQString(item));
    ASSERT_GE(index, 0) << Utf16ToUtf8(item) << " is not in the list";
    Combo(id)->setCurrentIndex(index);
    emit Combo(id)->activated(index);
  }
  // The user clicks the box or button.
  void Click(int id) { QTest::mouseClick(Item(id), Qt::LeftButton, {}, QPoint(4, 4)); }
  // The user selects the edit's text and types over it.
  void Type(int id, const std::string& text) {
    QLineEdit* edit = Edit(id);
    edit->setFocus();
    edit->selectAll();
    if (text.empty()) {
      QTest::keyClick(edit, Qt::Key_Backspace);
    } else {
      QTest::keyClicks(edit, QString::fromStdString(text));
    }
  }

  FakeTabSettingsOwner owner;
  std::unique_ptr<CTabSettings> panel;
};
