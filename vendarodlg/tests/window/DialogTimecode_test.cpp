// The timecode dialog: its lists, the enable rules over the device's capabilities and the boxes,
// and the exchange on OK.
#include "vendarodlg/DialogTimecode.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>
#include <vector>

#include "platform/ui/CheckBox.h"

namespace {

// Runs the timecode dialog over an owner whose capability answers are plain fields, filled in
// before the dialog is constructed. A test sets the dialog's members, and show() then loads them
// into the controls. Read condenses the enabled and checked states into one States value for
// comparison, while clicks reach the controls through QTest. The members take the controls' values
// back when OK is clicked, which is why the exchange tests look at them only after that click.
struct FakeOwner : TimecodeDialogOwner {
  bool available = false, burnable = false, dv = false;
  bool IsDeviceTimecodeSupported() override { return available; }
  bool IsTimecodeBurnSupported() override { return burnable; }
  bool IsVideoDeviceDV() override { return dv; }
};

constexpr int kDevice = 1280, kBurn = 1162, kLine = 1164, kRow = 1166;

// Only the value 1 counts as checked. The id must belong to a CheckBox, because the cast's result
// is used without a test.
bool Checked(const Dialog& dialog, int id) { return qobject_cast<CheckBox*>(dialog.GetDlgItem(id))->GetCheck() == 1; }

// Asks whether the whole group is in the given state. A mixed group gives false for both values of
// enabled, so a false result does not mean the opposite state.
bool AllEnabled(const Dialog& dialog, std::initializer_list<int> ids, bool enabled) {
  for (int id : ids) {
    if (dialog.GetDlgItem(id)->isEnabled() != enabled) return false;
  }
  return true;
}

// What the enabled states of the dialog are, in the order of the case table.
struct States {
  bool device_enabled, device_checked, burn_enabled, burn_checked, position_enabled, line_enabled;
  bool operator==(const States&) const = default;
};

// One control stands for each group and the others are expected to agree with it, so a
// half-enabled group fails here even when the returned States match. EXPECT is needed because
// ASSERT cannot be used in a function that returns a value.
States Read(const Dialog& dialog) {
  const bool position = dialog.GetDlgItem(1166)->isEnabled();
  EXPECT_TRUE(AllEnabled(dialog, {1326, 1327, 1166, 1328, 1167}, position));
  const bool line = dialog.GetDlgItem(kLine)->isEnabled();
  EXPECT_TRUE(AllEnabled(dialog, {1329, kLine}, line));
  return {dialog.GetDlgItem(kDevice)->isEnabled(), Checked(dialog, kDevice), dialog.GetDlgItem(kBurn)->isEnabled(),
          Checked(dialog, kBurn), position, line};
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// States. Without it a failed comparison would print raw bytes.
void PrintTo(const States& s, std::ostream* out) {
  *out << "device " << s.device_enabled << "/" << s.device_checked << " burn " << s.burn_enabled << "/"
       << s.burn_checked << " position " << s.position_enabled << " line " << s.line_enabled;
}

TEST(DialogTimecode, OpensWithTheEnableRulesOverDeviceAndFlags) {
  struct Case {
    bool available, burnable, dv, device, burn;
    States expected;
  };
  // The line list is enabled when the device has timecode, its box is set and the device is not
  // DV. The position lists need the device box, burn support and the burn box together. In row 3
  // the burn flag is set without support, and the box opens unchecked and disabled.
  const std::vector<Case> cases = {
      // A device without timecode: "Device Timecode" off and disabled although set.
      {false, false, false, true, true, {false, false, false, false, false, false}},
      {false, true, false, true, true, {false, false, false, false, false, false}},
      {true, true, false, true, true, {true, true, true, true, true, true}},
      {true, false, false, true, true, {true, true, false, false, false, true}},
      {true, true, false, true, false, {true, true, true, false, false, true}},
      {true, true, false, false, true, {true, false, false, false, false, false}},
      // A DV device keeps the vertical line number disabled.
      {true, true, true, true, true, {true, true, true, true, true, false}},
      {true, false, true, true, false, {true, true, false, false, false, false}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    FakeOwner owner;
    owner.available = c.available;
    owner.burnable = c.burnable;
    owner.dv = c.dv;
    DialogTimecode dialog(&owner);
    // The flags go in after construction and before show(), which puts them into the boxes.
    dialog.m_deviceTimecode = c.device;
    dialog.m_burn = c.burn;
    dialog.show();
    EXPECT_EQ(Read(dialog), c.expected) << "row " << i;
  }
}

TEST(DialogTimecode, ClickingTheBoxesRedoesTheEnabledStates) {
  FakeOwner owner;
  owner.available = owner.burnable = true;
  DialogTimecode dialog(&owner);
  dialog.show();
  EXPECT_EQ(Read(dialog), (States{true, false, false, false, false, false}));
  QTest::mouseClick(dialog.GetDlgItem(kDevice), Qt::LeftButton);
  EXPECT_EQ(Read(dialog), (States{true, true, true, false, false, true}));
  QTest::mouseClick(dialog.GetDlgItem(kBurn), Qt::LeftButton);
  EXPECT_EQ(Read(dialog), (States{true, true, true, true, true, true}));
  // Turning device timecode off disables burning without clearing its box.
  QTest::mouseClick(dialog.GetDlgItem(kDevice), Qt::LeftButton);
  // Compare row 5 of the table above: opening with device timecode off shows the burn box
  // unchecked, while a click leaves the check in place.
  EXPECT_EQ(Read(dialog), (States{true, false, false, true, false, false}));
}

TEST(DialogTimecode, ListsAndOkExchange) {
  FakeOwner owner;
  owner.available = owner.burnable = true;
  DialogTimecode dialog(&owner);
  EXPECT_TRUE(dialog.m_systemTime);
  // The members hold list indices, not the shown values. Index 29 is the last of 30 entries and
  // reads "30"; line index 9 reads "20" because that list starts at 11.
  dialog.m_frameInterval = 29;
  dialog.m_lineNumber = 9;
  dialog.m_row = 2;
  dialog.m_column = 1;
  dialog.m_deviceTimecode = true;
  dialog.show();
  const std::vector<std::pair<int, const char*>> shown = {{1165, "30"}, {kLine, "20"}, {kRow, "Top"}, {1167, "Center"}};
  for (const auto& [id, text] : shown) {
    EXPECT_EQ(qobject_cast<QComboBox*>(dialog.GetDlgItem(id))->currentText(), text) << "list " << id;
  }
  EXPECT_EQ(qobject_cast<QComboBox*>(dialog.GetDlgItem(1165))->count(), 30);
  EXPECT_EQ(qobject_cast<QComboBox*>(dialog.GetDlgItem(kLine))->itemText(0), "11");
  qobject_cast<QComboBox*>(dialog.GetDlgItem(1165))->setCurrentIndex(4);
  qobject_cast<QComboBox*>(dialog.GetDlgItem(kRow))->setCurrentIndex(0);
  QTest::mouseClick(dialog.GetDlgItem(1279), Qt::LeftButton);
  // This click only works while the burn box is enabled, which needs both capabilities and the
  // device flag set above.
  QTest::mouseClick(dialog.GetDlgItem(kBurn), Qt::LeftButton);
  QTest::mouseClick(dialog.GetDlgItem(IDOK), Qt::LeftButton);
  // Indices 4 and 0 are the new selections; 9 and 1 were not touched and must come back as they
  // were set.
  EXPECT_EQ(std::vector<int>({dialog.m_frameInterval, dialog.m_lineNumber, dialog.m_row, dialog.m_column}),
            std::vector<int>({4, 9, 0, 1}));
  EXPECT_FALSE(dialog.m_systemTime);
  EXPECT_TRUE(dialog.m_deviceTimecode);
  EXPECT_TRUE(dialog.m_burn);
}

// Both flags start true, but the boxes open unchecked as in row 0 of the table, and OK writes that
// state back over the flags.
TEST(DialogTimecode, DeviceFlagClearedForADeviceWithoutTimecodeStaysClearedOnOk) {
  FakeOwner owner;
  DialogTimecode dialog(&owner);
  dialog.m_deviceTimecode = true;
  dialog.m_burn = true;
  dialog.show();
  QTest::mouseClick(dialog.GetDlgItem(IDOK), Qt::LeftButton);
  EXPECT_FALSE(dialog.m_deviceTimecode);
  EXPECT_FALSE(dialog.m_burn);
}

}  // namespace
