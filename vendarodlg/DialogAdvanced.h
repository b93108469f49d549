#pragma once
// The VP6 advanced settings: five lists that exchange positions in the VP6 option tables.
#include "vendarodlg/SettingsDialog.h"

class DialogAdvanced : public SettingsDialog {
  Q_OBJECT

 public:
  DialogAdvanced();

  // Set before DoModal; after IDOK the lists' positions. A list that shows no selection gives
  // the settings' default position instead (VP6AdvancedSettings::Reset).
  int m_keyframeFrequency = 0;
  int m_quality = 0;
  int m_noiseReduction = 0;
  int m_datarateWindow = 0;
  int m_cpuUsage = 0;
};
