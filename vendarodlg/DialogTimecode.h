#pragma once
// The timecode options: frame interval, system time as timecode, device timecode with its
// vertical line number, and burning the device timecode in at a chosen position. What the video
// device supports comes from the owner.
#include "vendarodlg/SettingsDialog.h"
#include "vendarodlg/TimecodeDialogOwner.h"

class DialogTimecode : public SettingsDialog {
  Q_OBJECT

 public:
  // Without an owner the dialog opens with every control enabled and no flag cleared.
  explicit DialogTimecode(TimecodeDialogOwner* owner);

  // Set before DoModal; after IDOK the lists' positions and the boxes.
  int m_frameInterval = 0;
  int m_lineNumber = 0;
  int m_row = 0;
  int m_column = 0;
  bool m_systemTime = true;
  bool m_deviceTimecode = false;
  bool m_burn = false;

 protected:
  void showEvent(QShowEvent* event) override;
  void OnCommand(int id) override;

 private:
  bool Checked(int id) const;
  // The enable rules over the boxes as they are checked and the device's capabilities.
  void EnableBurnAndLineControls();
  void EnableBurnPosition();

  TimecodeDialogOwner* owner_;
  bool available_ = false;
  bool burnable_ = false;
  bool dv_ = false;
};
