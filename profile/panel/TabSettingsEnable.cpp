// The enabling rules of the panel, the page switch and the switch of the preset list to "Custom".
#include <QComboBox>

#include "media/framework/TextFunctions.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/ComboSelectExact.h"
#include "profile/panel/TabSettings.h"

using namespace tabsettings;

namespace {
// The controls of the output page, which the metadata page takes the place of.
constexpr int kOutputPage[] = {kStreamBox,      kUrlLabel,     kUrl,         kBackupUrlLabel,   kBackupUrl,
                               kStreamLabel,    kStream,       kConnect,     kAutoAdjustBox,    kDropFrames,
                               kDegradeQuality, kAutoAdjustSettings,         kSaveBox,          kFile,
                               kBrowse,         kLimitSizeBox, kLimitSize,   kMbLabel,          kLimitDurationBox,
                               kHours,          kHoursSpin,    kHrsLabel,    kMinutes,          kMinutesSpin,
                               kMinLabel};
}  // namespace

// Applies the rules to the whole panel, for instance to lock it. The four switches are taken from
// the state fields, so these must be current, while the device selections are read from the lists.
void CTabSettings::EnableControls(bool enable) {
  Enable(kPresetList, enable);
  Enable(kVideoBox, enable);
  const bool video = enable && m_videoOn != 0;
  // The two arguments form a ladder: the second is true only if the first is, as a device counts
  // only while its part is switched on.
  EnableVideoControls(video, video && HasSelection(kVideoDeviceList));
  Enable(kAudioBox, enable);
  const bool audio = enable && m_audioOn != 0;
  EnableAudioControls(audio, audio && HasSelection(kAudioDeviceList));
  Enable(kStreamBox, enable);
  EnableStreamControls(enable && m_streamOn != 0);
  Enable(kSaveBox, enable);
  EnableFileControls(enable && m_saveToFile != 0);
  // The page is created in OnInitDialog, so it may not exist yet.
  if (m_metadataPage) m_metadataPage->EnableEditing(enable);
  ApplyColours();
}

void CTabSettings::EnableVideoControls(bool videoOn, bool deviceSelected) {
  // The device list needs only the video switch, since a device has to be picked before the
  // remaining controls make sense.
  for (int id : {kVideoDeviceList, kVideoDeviceLabel}) Enable(id, videoOn);
  for (int id : {kVideoFormatList, kVideoFormatLabel, kAdvancedSettings, kInputSizeList, kInputSizeLabel,
                 kFrameRateList, kFrameRateLabel, kFpsLabel, kVideoDeviceSettings, kMaintainAspectBox, kCropBox,
                 kTimecodeBox}) {
    Enable(id, deviceSelected);
  }
  EnableBitrateRows(deviceSelected);
  EnableDeinterlace(deviceSelected);
  EnableCropControls(deviceSelected);
  EnableTimecodeSettingsButton(deviceSelected && Checked(kTimecodeBox));

  // Auto-adjust needs video, a selected video device and streaming all at once. The box is then
  // set again from m_autoAdjust, which must therefore be up to date before this call.
  if (Checked(kVideoBox) && HasSelection(kVideoDeviceList) && Checked(kStreamBox)) {
    // The focus passes through the auto-adjust box, so the control that held it is remembered and
    // gets it back at the end.
    QWidget* focus = focusWidget();
    Enable(kAutoAdjustBox, true);
    Item(kAutoAdjustBox)->setFocus();
    SetChecked(kAutoAdjustBox, m_autoAdjust != 0);
    EnableAutoAdjustModeControls(m_autoAdjust == 1);
    if (focus != nullptr) focus->setFocus();
  } else {
    SetChecked(kAutoAdjustBox, false);
    Enable(kAutoAdjustBox, false);
    // Clearing the field as well as the box means that auto-adjust stays off when streaming or
    // video is switched on again.
    m_autoAdjust = 0;
    EnableAutoAdjustModeControls(false);
  }
}

void CTabSettings::EnableAudioControls(bool audioOn, bool deviceSelected) {
  Enable(kAudioDeviceList, audioOn);
  for (int id : {kAudioDeviceLabel, kAudioFormatList, kAudioFormatLabel, kAudioBitrateList, kAudioBitrateLabel,
                 kAudioKbpsLabel, kSampleRateList, kSampleRateLabel, kHzLabel, kAudioDeviceSettings}) {
    Enable(id, deviceSelected);
  }
  EnableVolumeControls(m_owner->VolumeAllowed());
  // The channel choice is closed for NellyMoser, even with a device selected; the other audio
  // controls stay open.
  const bool channels = deviceSelected && !StringEqualsNoCase(ComboText(kAudioFormatList), u"NellyMoser");
  for (int id : {kChannelsLabel, kChannelsList}) Enable(id, channels);
}

void CTabSettings::EnableVolumeControls(bool allowed) {
  // Works from the box and the list themselves, so the owner's permission can be applied at a
  // moment when no other audio control changes.
  const bool enable = Checked(kAudioBox) && HasSelection(kAudioDeviceList) && allowed;
  for (int id : {kVolume, kVolumeLabel, kVolumeMinus, kVolumePlus}) Enable(id, enable);
}

void CTabSettings::EnableTimecodeSettingsButton(bool enable) { Enable(kTimecodeSettings, enable); }

void CTabSettings::EnableAutoAdjustModeControls(bool enable) {
  for (int id : {kDropFrames, kDegradeQuality, kAutoAdjustSettings}) Enable(id, enable);
}

void CTabSettings::SelectCustomPreset() {
  // While m_applying is set, control changes do not count as the user's own edits and the preset's
  // name stays selected.
  if (m_applying) return;
  ComboSelectExact(Combo(kPresetList), -1, u"Custom");
}

void CTabSettings::OnPanelOptionsSelected() {
  const std::u16string page = ComboText(kPanelOptionsList);
  const bool metadata = StringEqualsNoCase(page, u"Metadata");
  // Nothing happens if the chosen page is already showing or the text names neither page, so the
  // loop below runs only on a real change.
  if (metadata == m_metadataPageShown || !(metadata || StringEqualsNoCase(page, u"Output"))) return;
  // kAutoAdjustGroup is not in this table: the constructor hides it, and switching pages must not
  // bring it back.
  for (int id : kOutputPage) Show(id, !metadata);
  m_metadataPage->Window()->setVisible(metadata);
  m_metadataPageShown = metadata;
}
