// The video settings: the Video switch, format and its advanced settings, input size and frame
// rate choices, deinterlacing and timecode.
#include "profile/panel/TabSettings.h"

using namespace tabsettings;

int CTabSettings::IsVP6Selected() const { return 1; }
int CTabSettings::GetH264Profile() const { return 1; }
float CTabSettings::GetH264Level() const { return 3.1f; }
void CTabSettings::OnInputSizeSelected() {}
void CTabSettings::OnFrameRateSelected() {}
void CTabSettings::OnVideoFormatSelected() {}
void CTabSettings::OnAdvancedSettings() {}
void CTabSettings::OnVideoClicked() {}
void CTabSettings::EnableDeinterlace(bool) {}
void CTabSettings::OnTimecodeClicked() {}
void CTabSettings::OnTimecodeSettings() {}
