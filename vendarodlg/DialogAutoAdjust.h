#pragma once
// The limits of the bandwidth auto-adjust: the maximum RTMP buffer and, when quality is degraded
// instead of frames dropped, the lowest video bit rate and whether each frame keeps its quality.
#include <string>
#include <vector>

#include "vendarodlg/SettingsDialog.h"

class DialogAutoAdjust : public SettingsDialog {
  Q_OBJECT

 public:
  DialogAutoAdjust();

  // The caller adds its lower output bit rates first and the selected one last: the last text
  // counts as the top bit rate.
  void AddBitrate(const std::u16string& text);

  void EnableDegradeControls(bool enable);
  // An edit of the minimum bit rate: repaired to a number from 1 up to the top bit rate. Without
  // bit-rate texts there is no top, and the box keeps what was typed.
  void OnMinBitrateChange();
  // An empty box gets half the top bit rate, or 1 without bit-rate texts.
  void OnMinBitrateKillFocus();

  // Set before DoModal (exactly one of the two flags); after IDOK the two texts and the preserve
  // flag as the controls show them. The dialog does not change the flags.
  std::u16string m_maxBuffer;
  std::u16string m_minBitrate;
  bool m_preserveQuality = false;
  bool m_dropFrames = false;
  bool m_degradeQuality = false;

 protected:
  void showEvent(QShowEvent* event) override;
  void OnCommand(int id) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int TopBitrate() const;

  std::vector<std::u16string> bitrates_;
};
