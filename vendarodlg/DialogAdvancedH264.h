#pragma once
// The H.264 advanced settings: profile, level and key-frame frequency lists that exchange
// positions in the option tables.
#include "vendarodlg/SettingsDialog.h"

class DialogAdvancedH264 : public SettingsDialog {
  Q_OBJECT

 public:
  DialogAdvancedH264();

  // "Baseline", "3.0", "5 seconds".
  static constexpr int kDefaultProfile = 0, kDefaultLevel = 8, kDefaultKeyframeFrequency = 4;

  // Set before DoModal; after IDOK the lists' positions. A list that shows no selection gives
  // its default instead.
  int m_profile = kDefaultProfile;
  int m_level = kDefaultLevel;
  int m_keyframeFrequency = kDefaultKeyframeFrequency;
};
