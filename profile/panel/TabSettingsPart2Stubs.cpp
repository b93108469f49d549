// The audio half, the output page, presets and totals of the Encoding Options panel: not built
// yet; until they are, these operations do nothing.
#include "profile/panel/TabSettings.h"

// Constant whatever the format list shows, so a caller cannot use the result to tell one audio
// format from another.
int CTabSettings::GetAudioFormatIndex() const { return 1; }
int CTabSettings::GetChannelMode() const { return 1; }
void CTabSettings::FillAudioDevices() {}
// OnVideoFormatSelected and OnVideoClicked both call this, because a video change can touch the
// audio choices; the list keeps its items across the call.
void CTabSettings::FillAudioFormats() {}
void CTabSettings::FillAudioSampleRates() {}
void CTabSettings::OnAudioDeviceSelected() {}
void CTabSettings::OnAudioDeviceDropDown() {}
void CTabSettings::OnAudioDeviceProperties() {}
void CTabSettings::OnAudioFormatSelected() {}
void CTabSettings::OnChannelsSelected() {}
// OnPresetSelected calls this after it has moved the list's selection and while m_applying is set,
// so a body here must not apply settings on its own during a preset.
void CTabSettings::OnSampleRateSelected() {}
void CTabSettings::OnAudioBitrateSelected() {}
void CTabSettings::OnAudioClicked() {}
void CTabSettings::OnHScroll(int) {}

void CTabSettings::EnableStreamControls(bool) {}
void CTabSettings::EnableFileControls(bool) {}
void CTabSettings::EnableLimitSizeControls(bool) {}
void CTabSettings::EnableLimitDurationControls(bool) {}
// The dot is part of the result, so a caller appends it to a bare file name without adding one.
std::u16string CTabSettings::GetArchiveExtension() { return u".flv"; }
void CTabSettings::OnStreamClicked() {}
void CTabSettings::OnConnect() {}
void CTabSettings::OnAutoAdjustClicked() {}
void CTabSettings::OnDropFramesClicked() {}
void CTabSettings::OnDegradeQualityClicked() {}
void CTabSettings::OnAutoAdjustSettings() {}
void CTabSettings::OnSaveToFileClicked() {}
void CTabSettings::OnLimitBySizeClicked() {}
void CTabSettings::OnLimitByDurationClicked() {}
void CTabSettings::OnDurationChanged(int) {}
void CTabSettings::OnDurationLeft(int) {}
void CTabSettings::OnBrowse() {}

void CTabSettings::OnPresetSelected() {}
void CTabSettings::UpdateTotalBandwidth() {}
