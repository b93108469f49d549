/*
 * Shows the timecode options and keeps the enabled states in step with the boxes and with what the
 * video device supports. The constructor ties the four lists to their members. showEvent asks the
 * owner for the capabilities, clears the flags the device can't honour, sets the boxes and derives
 * the enabled states from them. Later clicks run the same rules through OnCommand, and the three
 * box flags are copied back only on OK.
 */
#include "vendarodlg/DialogTimecode.h"

#include "platform/ui/Button.h"
#include "platform/ui/CComboBoxRounded.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/StaticControls.h"

namespace {
constexpr int kTitle = 1163, kInterval = 1165, kSystemTime = 1279, kDeviceTimecode = 1280, kLineLabel = 1329,
              kLine = 1164, kBurn = 1162, kPositionLabel = 1326, kRowLabel = 1327, kRow = 1166, kColumnLabel = 1328,
              kColumn = 1167;

const DialogTemplate kTemplate{
    251,
    u"",
    166,
    182,
    u"MS Shell Dlg",
    8,
    0,
    {{&MakeStatic, kTitle, u"", 7, 5, 152, 9, 0},
     {&MakeStatic, IDC_STATIC, u"Frame Interval", 12, 34, 70, 9, 0},
     {&MakeControl<CComboBoxRounded>, kInterval, u"", 100, 32, 50, 120, WS_TABSTOP},
     {&MakeControl<CheckBox>, kSystemTime, u"Embed system time as Timecode", 12, 52, 140, 10, WS_TABSTOP},
     {&MakeControl<CheckBox>, kDeviceTimecode, u"Device Timecode", 12, 68, 140, 10, WS_TABSTOP},
     {&MakeStatic, kLineLabel, u"Vertical Line Number", 24, 84, 74, 9, 0},
     {&MakeControl<CComboBoxRounded>, kLine, u"", 100, 82, 50, 100, WS_TABSTOP},
     {&MakeControl<CheckBox>, kBurn, u"Burn Device Timecode", 12, 100, 140, 10, WS_TABSTOP},
     {&MakeStatic, kPositionLabel, u"Position", 24, 116, 40, 9, 0},
     {&MakeStatic, kRowLabel, u"Row", 24, 130, 30, 9, 0},
     {&MakeControl<CComboBoxRounded>, kRow, u"", 56, 128, 46, 60, WS_TABSTOP},
     {&MakeStatic, kColumnLabel, u"Column", 24, 146, 30, 9, 0},
     {&MakeControl<CComboBoxRounded>, kColumn, u"", 56, 144, 46, 60, WS_TABSTOP},
     {&MakeControl<Button>, IDOK, u"OK", 110, 128, 46, 14, WS_TABSTOP},
     {&MakeControl<Button>, IDCANCEL, u"Cancel", 110, 146, 46, 14, WS_TABSTOP}}};

const std::map<int, std::u16string> kToolTips = {
    {kInterval, u"Select Frame Interval after which Timecode should be generated"},
    {kSystemTime, u"Enable System Timecode(System time is sent as timecode)"},
    {kDeviceTimecode, u"Enable Device Timecode(if supported)"},
    {kLine, u"Select Vertical Line Number"},
    {kBurn, u"Enable Timecode Burning(if supported)"},
    {kRow, u"Select Row to which timecode shoule be burned"},
    {kColumn, u"Select Column to which timecode shoule be burned"}};

// Gives null when the id belongs to another kind of control. The callers use the result unchecked,
// so they must pass the id of a check box.
CheckBox* Box(const Dialog& dialog, int id) { return qobject_cast<CheckBox*>(dialog.GetDlgItem(id)); }
}  // namespace

DialogTimecode::DialogTimecode(TimecodeDialogOwner* owner)
    : SettingsDialog(kTemplate, {kTitle, u"Timecode Settings", DialogFamily::ReadOnlyEditsAsEdits, 25}, kToolTips),
      owner_(owner) {
  BindIndexLists({{kInterval, TimecodeFrameIntervalNames, &m_frameInterval, 0},
                  {kLine, TimecodeLineNumberNames, &m_lineNumber, 0},
                  {kRow, TimecodeRowNames, &m_row, 0},
                  {kColumn, TimecodeColumnNames, &m_column, 0}});
}

// The capabilities are asked for at each show, so the dialog follows a change of video device
// between two openings.
void DialogTimecode::showEvent(QShowEvent* event) {
  if (owner_ != nullptr) {
    available_ = owner_->IsDeviceTimecodeSupported();
    burnable_ = owner_->IsTimecodeBurnSupported();
    dv_ = owner_->IsVideoDeviceDV();
    GetDlgItem(kDeviceTimecode)->setEnabled(available_);
    // The flags are cleared before the boxes are set from them; otherwise an unsupported option
    // would show a check in a disabled box.
    if (!available_) m_deviceTimecode = false;
    // Burning needs all three conditions: with device timecode on and available but no burn
    // support, m_burn becomes false. The test comes after m_deviceTimecode may have been cleared,
    // so it sees the final value.
    if (!(m_deviceTimecode && available_ && burnable_)) m_burn = false;
  }
  Box(*this, kSystemTime)->SetCheck(m_systemTime ? 1 : 0);
  Box(*this, kDeviceTimecode)->SetCheck(m_deviceTimecode ? 1 : 0);
  Box(*this, kBurn)->SetCheck(m_burn ? 1 : 0);
  // The rules read the boxes and not the members, so this must follow the SetCheck calls. Without
  // an owner the capability flags are still false and the rules would disable the controls, so
  // they are skipped here.
  if (owner_ != nullptr) EnableBurnAndLineControls();
  SettingsDialog::showEvent(event);
}

bool DialogTimecode::Checked(int id) const { return Box(*this, id)->GetCheck() == 1; }

// For a device that has timecode, can't burn it and isn't DV, checking the device box enables the
// line number and leaves the burn box and the position disabled.
void DialogTimecode::EnableBurnAndLineControls() {
  const bool device = Checked(kDeviceTimecode);
  GetDlgItem(kBurn)->setEnabled(device && available_ && burnable_);
  EnableBurnPosition();
  const bool line = device && available_ && !dv_;
  for (int id : {kLineLabel, kLine}) GetDlgItem(id)->setEnabled(line);
}

// Separate from the rules above because a click on the burn box changes only the position
// controls, not the line number.
void DialogTimecode::EnableBurnPosition() {
  const bool position = Checked(kDeviceTimecode) && Checked(kBurn) && available_ && burnable_;
  for (int id : {kPositionLabel, kRowLabel, kRow, kColumnLabel, kColumn}) GetDlgItem(id)->setEnabled(position);
}

void DialogTimecode::OnCommand(int id) {
  switch (id) {
    case kDeviceTimecode:
      EnableBurnAndLineControls();
      break;
    case kBurn:
      EnableBurnPosition();
      break;
    case IDOK:
      // Copied before the base class handles OK, so the members are up to date once the dialog
      // ends.
      m_systemTime = Checked(kSystemTime);
      m_deviceTimecode = Checked(kDeviceTimecode);
      m_burn = Checked(kBurn);
      break;
    default:
      break;
  }
  SettingsDialog::OnCommand(id);
}
