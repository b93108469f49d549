// The enabling rules of the panel, the page switch and the switch of the preset list to "Custom".
#include "profile/panel/TabSettings.h"

using namespace tabsettings;

void CTabSettings::EnableControls(bool) {}
void CTabSettings::EnableVideoControls(bool, bool) {}
void CTabSettings::EnableAudioControls(bool, bool) {}
void CTabSettings::EnableVolumeControls(bool) {}
void CTabSettings::EnableTimecodeSettingsButton(bool) {}
void CTabSettings::EnableAutoAdjustModeControls(bool) {}
void CTabSettings::SelectCustomPreset() {}
void CTabSettings::OnPanelOptionsSelected() {}
