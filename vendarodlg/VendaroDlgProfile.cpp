// The main dialog's profile and panel exchange: loading with the validator's repairs, the
// defaults, the copies between the profile record and the panel, and applying a profile.
#include <QComboBox>
#include <cstdlib>

#include "platform/ui/QtText.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/Window.h"
#include "platform/win32/WideFormat.h"
#include "platform/win32/WideString.h"
#include "profile/OptionTables.h"
#include "profile/ProfileValidator.h"
#include "profile/panel/TabSettings.h"
#include "vendarodlg/DialogPreview.h"
#include "vendarodlg/VendaroDlg.h"

namespace {
// Carries settings between the profile record, the panel's members and the visible controls.
// Loading runs LoadProfile, ProfileToPanel and then ApplyProfileToUi; ResetToDefaults takes the
// middle place when loading fails. Saving runs PanelToProfile, which first commits the controls to
// the members. The record keeps many numbers as text and numbers some choices differently from the
// panel, so a change in one direction needs its match in the other. Streams beyond the panel's
// three rows wait in m_extraStreams, so they survive a load and a save.
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_ICONEXCLAMATION = 0x30;

// Reads the leading number and gives 0 when there is none: "128 kbps" gives 128 and an empty text
// gives 0. Passing the result through Text therefore tidies a value, and an empty one becomes "0".
int Number(const std::u16string& text) { return std::atoi(Utf16ToUtf8(text).c_str()); }
std::u16string Text(int number) { return FormatUtf16(u"%d", number); }

// Two decimals and at least 1: "29.97" stays, "15" becomes "15.00", and "0.5" or an unreadable
// text becomes "1.00".
std::u16string FrameRateText(const std::u16string& rate) {
  const double value = std::atof(Utf16ToUtf8(rate).c_str());
  return FormatUtf16(u"%.2f", value < 1.0 ? 1.0 : value);
}

std::u16string AudioFormatText(int code) {
  switch (code) {
    case 1: return u"Mp3";
    case 2: return u"NellyMoser";
    case 3: return u"AAC";
    case 4: return u"HE-AAC";
    default: return {};
  }
}

int AudioFormatCode(const std::u16string& text) {
  // Searches AudioFormatText's own answers, so the two directions cannot drift apart. The match is
  // exact, including case, and an unknown text gives 0. A new format needs this upper limit raised
  // too.
  for (int code = 1; code <= 4; ++code) {
    if (AudioFormatText(code) == text) return code;
  }
  return 0;
}

int H264LevelIndex(float level) {
  // Compares the level's name and not the float, which avoids rounding trouble. The result is a
  // position in H264LevelNames, or -1 when the name is not there.
  const std::u16string name = H264LevelName(level);
  for (int index = 0; index < kH264LevelCount; ++index) {
    if (name == H264LevelNames[index]) return index;
  }
  return -1;
}
}  // namespace

void ShowInList(QComboBox* list, const std::u16string& text) {
  // Adds a new last entry without looking for an equal one, so a value outside the list's usual
  // choices can be shown as well.
  list->addItem(ToQString(text));
  list->setCurrentIndex(list->count() - 1);
}

// On failure the user has already been told here, and the caller only has to fall back. The
// warnings are written only when there are corrections, so the caller must pass an empty text.
HRESULT CVendaroDlg::LoadProfile(const std::u16string& path, std::u16string& warnings) {
  m_profile.SetPath(path);
  std::u16string title;
  std::u16string message;
  const HRESULT loaded = m_profile.LoadFromFile(title, message);
  if (FAILED(loaded)) {
    ShowWarning(title, message, MB_ICONINFORMATION);
    return loaded;
  }
  ProfileValidator validator(&m_profile, m_devices);
  // The validator repairs m_profile in place. A result other than 0 means the repaired record must
  // not be used, although the file itself could be read.
  if (validator.Validate(ProfileValidator::kRepair) != 0) {
    ShowWarning(u"Profile validation Error", u"Validator failed. Loading default profile.", MB_ICONINFORMATION);
    return E_FAIL;
  }
  if (validator.HasMessages()) {
    std::u16string corrections;
    int n = 0;
    for (const std::u16string& correction : validator.GetMessages())
      corrections += Text(++n) + u". " + correction + u"\r\n";
    warnings = u"Profile Warnings : " + corrections;
  }
  return loaded;
}

// The one flag goes to the panel's defaults and sets the three previews and logging to file all on
// or all off. The extra streams are dropped, or they would be saved along with the default rows.
void CVendaroDlg::ResetToDefaults(bool flag) {
  m_panel->LoadDefaults(flag);
  m_extraStreams.clear();
  for (int& value : m_previewSwitches) value = flag ? 1 : 0;
  m_preview->SetLayoutState(flag, flag, flag, false, 100, 100, true);
  m_logTab->m_logToFile = flag ? 1 : 0;
  m_logTab->m_logDirectory = m_videoFolder;
}

void CVendaroDlg::ProfileToPanel() {
  const EncodingProfile& p = m_profile;
  CTabSettings& panel = *m_panel;
  panel.m_presetName = p.presetName;
  panel.m_presetDescription = p.presetDescription;
  panel.m_videoOn = p.videoEnabled;
  panel.m_videoDevice = p.videoDevice;
  // Both sides go through Number, so the text has the plain form "640x480", which PanelToProfile
  // takes apart again with ParseSize.
  panel.m_inputSize = Text(Number(p.videoWidth)) + u"x" + Text(Number(p.videoHeight));
  panel.m_frameRate = FrameRateText(p.videoFrameRate);
  // Format 2 is H.264; every other value is shown as VP6.
  panel.m_videoFormat = p.videoFormat == 2 ? u"H.264" : u"VP6";
  panel.m_bitrateRows.clear();
  m_extraStreams.clear();
  for (size_t i = 0; i < p.videoDataRates.size(); ++i) {
    PresetStream stream{p.videoDataRates[i], u"", u""};
    // The sizes may be fewer than the bit rates; a stream without one gets empty texts.
    if (i < p.outputSizes.size()) {
      stream.width = p.outputSizes[i].width;
      stream.height = p.outputSizes[i].height;
    }
    (i < 3 ? panel.m_bitrateRows : m_extraStreams).push_back(stream);
  }
  panel.m_videoCrossbarInput = Number(p.videoCrossbarInput);
  // Only the chosen codec's settings are copied, so the panel's values for the other codec stay as
  // they were.
  if (p.videoFormat == 1) {
    panel.m_vp6KeyframeFrequency = p.vp6Advanced.GetKeyframeFrequency();
    panel.m_vp6Quality = p.vp6Advanced.GetQuality();
    panel.m_vp6NoiseReduction = p.vp6Advanced.GetNoiseReduction();
    panel.m_vp6DatarateWindow = p.vp6Advanced.GetDatarateWindow();
    panel.m_vp6CpuUsage = p.vp6Advanced.GetCpuUsage();
  }
  if (p.videoFormat == 2) {
    panel.m_h264Level = H264LevelIndex(p.h264Advanced.GetLevel());
    panel.m_h264Profile = p.h264Advanced.GetProfile();
    panel.m_h264KeyframeFrequency = p.h264Advanced.GetKeyframeFrequency();
  }
  panel.m_timecodeOn = p.timecodeEnabled;
  panel.m_systemTimecode = p.systemTimecode;
  panel.m_deviceTimecode = p.deviceTimecodeEnabled;
  panel.m_burnTimecode = p.burnTimecode;
  panel.m_vitcLine = Number(p.vitcLine);
  panel.m_frameInterval = Number(p.timecodeFrameRate);
  panel.m_burnRow = p.timecodePosition.row;
  panel.m_burnColumn = p.timecodePosition.column;
  panel.m_cropOn = p.cropEnabled;
  panel.m_cropLeft = Number(p.cropLeft);
  panel.m_cropTop = Number(p.cropTop);
  panel.m_cropRight = Number(p.cropRight);
  panel.m_cropBottom = Number(p.cropBottom);
  panel.m_deinterlace = p.deinterlace;
  panel.m_maintainAspect = p.preserveAspect;
  panel.m_audioOn = p.audioEnabled;
  panel.m_audioDevice = p.audioDevice;
  panel.m_audioFormat = AudioFormatText(p.audioFormat);
  panel.m_audioBitrate = Text(Number(p.audioDataRate));
  panel.m_sampleRate = Text(Number(p.audioSampleRate));
  // The panel holds a list position here: one channel is position 0, and any other count is
  // position 1.
  panel.m_channels = p.audioChannels == 1 ? 0 : 1;
  panel.m_volume = Number(p.inputVolume);
  panel.m_audioCrossbarInput = Number(p.audioCrossbarInput);
  panel.m_autoAdjust = p.autoAdjustEnabled;
  panel.m_maxBuffer = p.maxBufferSize;
  panel.m_dropFrames = p.dropFramesEnabled;
  panel.m_degradeQuality = p.degradeQualityEnabled;
  panel.m_minVideoBitrate = p.minVideoBitrate;
  panel.m_preservePerFrameQuality = p.preservePfq;
  panel.m_streamOn = p.rtmpEnabled;
  panel.m_url = p.rtmpUrl;
  panel.m_backupUrl = p.rtmpBackupUrl;
  panel.m_stream = p.rtmpStream;
  panel.m_saveToFile = p.fileEnabled;
  panel.m_limitBySize = p.limitBySizeEnabled;
  panel.m_size = p.limitSize;
  panel.m_limitByDuration = p.limitByDurationEnabled;
  panel.m_hours = p.limitHours;
  panel.m_minutes = p.limitMinutes;
  panel.m_file = p.filePath;
  panel.m_metadataPageShown = p.metadataPageShown;
  panel.m_metadataEntries = p.metadataEntries;

  // Starts from no reconnecting, -1 attempts and an interval of 5, so nothing remains from the
  // profile before.
  m_reconnect = {false, -1, 5};
  // The switch alone is not enough: with both texts empty, reconnecting stays off.
  if (p.reconnectIntervalSet && !(p.reconnectAttempts.empty() && p.reconnectInterval.empty())) {
    m_reconnect.reconnect = true;
    // An empty text means -1, while a number given is held at 0 or above, so "-3" becomes 0 and
    // cannot be taken for the special value.
    m_reconnect.attempts = p.reconnectAttempts.empty() ? -1 : std::max(0, Number(p.reconnectAttempts));
    m_reconnect.interval = p.reconnectInterval.empty() ? 5 : std::max(0, Number(p.reconnectInterval));
  }
  // Any level other than 0 switches the log file on; the level itself is not kept.
  m_logTab->m_logToFile = Number(p.logLevel) != 0 ? 1 : 0;
  m_logTab->m_logDirectory = p.logDirectory;
  m_previewSwitches[0] = p.inputPreviewSet;
  m_previewSwitches[1] = p.outputPreviewSet;
  m_previewSwitches[2] = p.audioPreviewSet;
  // The switches above keep the saved choice, but a preview is shown only if its video or audio is
  // also on.
  m_preview->SetLayoutState(panel.m_videoOn != 0 && p.inputPreviewSet, panel.m_videoOn != 0 && p.outputPreviewSet,
                            panel.m_audioOn != 0 && p.audioPreviewSet, panel.m_cropOn != 0, Number(p.inputZoom),
                            Number(p.outputZoom), true);
}

void CVendaroDlg::CommitControls() {
  m_panel->UpdateData(true);
  m_logTab->DoDataExchange(true);
  // The three boxes are reached by counting up from kOwnerInputVideoBox, so their ids must stay
  // consecutive and in the order of m_previewSwitches.
  for (int i = 0; i < 3; ++i) m_previewSwitches[i] = static_cast<CheckBox*>(GetDlgItem(kOwnerInputVideoBox + i))->GetCheck();
  // If the metadata page has not been created, the entries already in the panel are kept.
  if (MetadataPage* page = m_panel->GetMetadataPage()) m_panel->m_metadataEntries = page->GetEntries();
}

int CVendaroDlg::PanelToProfile() {
  // Must come first: everything below reads members, and edits still in the controls would be lost
  // from the profile.
  CommitControls();
  EncodingProfile& p = m_profile;
  CTabSettings& panel = *m_panel;
  p.presetName = panel.m_presetName;
  p.presetDescription = panel.m_presetDescription;
  p.videoEnabled = panel.m_videoOn != 0;
  p.videoDevice = panel.m_videoDevice;
  int width = 0;
  int height = 0;
  panel.ParseSize(width, height);
  p.videoWidth = Text(width);
  p.videoHeight = Text(height);
  p.videoFrameRate = panel.m_frameRate;
  // The answer is stored as the format number, so it has to be 1 for VP6 and 2 for H.264, the
  // values that ProfileToPanel tests.
  p.videoFormat = panel.IsVP6Selected();
  std::vector<PresetStream> streams;
  panel.GetBitrateRows(streams);
  // The extra streams follow the panel's rows, as they did when loaded; leaving them out would cut
  // a profile with more than three streams on saving.
  streams.insert(streams.end(), m_extraStreams.begin(), m_extraStreams.end());
  p.videoDataRates.clear();
  p.outputSizes.clear();
  // Both lists are rebuilt together, one entry each per stream, because ProfileToPanel pairs them
  // by position.
  for (const PresetStream& stream : streams) {
    p.videoDataRates.push_back(stream.bitrate);
    p.outputSizes.push_back({stream.width, stream.height});
  }
  p.videoCrossbarInput = Text(panel.m_videoCrossbarInput);
  // Saving writes the settings of both codecs whichever is chosen, unlike loading.
  p.vp6Advanced.SetKeyframeFrequency(panel.m_vp6KeyframeFrequency);
  p.vp6Advanced.SetQuality(panel.m_vp6Quality);
  p.vp6Advanced.SetNoiseReduction(panel.m_vp6NoiseReduction);
  p.vp6Advanced.SetDatarateWindow(panel.m_vp6DatarateWindow);
  p.vp6Advanced.SetCpuUsage(panel.m_vp6CpuUsage);
  p.h264Advanced.SetLevel(panel.GetH264Level());
  // A 1 from GetH264Profile is stored as 0 and any other answer as 1. ProfileToPanel copies the
  // stored number straight into m_h264Profile.
  p.h264Advanced.SetProfile(panel.GetH264Profile() == 1 ? 0 : 1);
  p.h264Advanced.SetKeyframeFrequency(panel.m_h264KeyframeFrequency);
  p.timecodeEnabled = panel.m_timecodeOn != 0;
  p.systemTimecode = panel.m_systemTimecode != 0;
  p.deviceTimecodeEnabled = panel.m_deviceTimecode != 0;
  p.burnTimecode = panel.m_burnTimecode != 0;
  p.vitcLine = Text(panel.m_vitcLine);
  p.timecodeFrameRate = Text(panel.m_frameInterval);
  p.timecodePosition.row = panel.m_burnRow;
  p.timecodePosition.column = panel.m_burnColumn;
  p.cropEnabled = panel.m_cropOn != 0;
  p.cropLeft = Text(panel.m_cropLeft);
  p.cropTop = Text(panel.m_cropTop);
  p.cropRight = Text(panel.m_cropRight);
  p.cropBottom = Text(panel.m_cropBottom);
  p.deinterlace = panel.m_deinterlace != 0;
  p.preserveAspect = panel.m_maintainAspect != 0;
  p.audioEnabled = panel.m_audioOn != 0;
  p.audioDevice = panel.m_audioDevice;
  p.audioFormat = AudioFormatCode(panel.m_audioFormat);
  // Keeps only the number, so any unit after it in the control's text does not reach the profile.
  p.audioDataRate = Text(Number(panel.m_audioBitrate));
  p.audioSampleRate = Text(Number(panel.m_sampleRate));
  p.audioChannels = panel.GetChannelMode();
  p.inputVolume = Text(panel.m_volume);
  p.audioCrossbarInput = Text(panel.m_audioCrossbarInput);
  p.autoAdjustEnabled = panel.m_autoAdjust != 0;
  p.maxBufferSize = panel.m_maxBuffer;
  p.dropFramesEnabled = panel.m_dropFrames != 0;
  p.degradeQualityEnabled = panel.m_degradeQuality != 0;
  p.minVideoBitrate = panel.m_minVideoBitrate;
  p.preservePfq = panel.m_preservePerFrameQuality != 0;
  p.rtmpEnabled = panel.m_streamOn != 0;
  p.rtmpUrl = panel.m_url;
  p.rtmpBackupUrl = panel.m_backupUrl;
  p.rtmpStream = panel.m_stream;
  p.fileEnabled = panel.m_saveToFile != 0;
  p.limitBySizeEnabled = panel.m_limitBySize != 0;
  p.limitSize = panel.m_size;
  p.limitByDurationEnabled = panel.m_limitByDuration != 0;
  p.limitHours = panel.m_hours;
  p.limitMinutes = panel.m_minutes;
  p.filePath = panel.m_file;
  p.metadataPageShown = panel.m_metadataPageShown;
  p.metadataEntries = panel.m_metadataEntries;
  p.reconnectIntervalSet = m_reconnect.reconnect;
  // The value -1 is written as an empty text, which loads back as -1; writing "-1" would come back
  // as 0.
  p.reconnectAttempts = m_reconnect.attempts == -1 ? u"" : Text(m_reconnect.attempts);
  p.reconnectInterval = Text(m_reconnect.interval);
  p.logSet = true;
  // Only zero or not zero matters when this is loaded again.
  p.logLevel = m_logTab->m_logToFile != 0 ? u"100" : u"0";
  p.logDirectory = m_logTab->m_logDirectory;
  p.inputPreviewSet = m_previewSwitches[0] != 0;
  p.outputPreviewSet = m_previewSwitches[1] != 0;
  p.audioPreviewSet = m_previewSwitches[2] != 0;
  p.inputZoom = m_preview->InputZoomText();
  p.outputZoom = m_preview->OutputZoomText();
  return 0;
}

void CVendaroDlg::ApplyProfileToUi() {
  CTabSettings& panel = *m_panel;
  // Stays set while the controls are filled and must be cleared again on every way out; there is
  // only one, at the end.
  panel.SetApplying(true);
  panel.UpdateData(false);
  m_logTab->DoDataExchange(false);
  for (int i = 0; i < 3; ++i) static_cast<CheckBox*>(GetDlgItem(kOwnerInputVideoBox + i))->SetCheck(m_previewSwitches[i]);
  // The log tab's values are already in place, and the file is opened before the device warnings
  // below, so these can be written to it.
  OpenLogFile();
  // Copies, because filling the lists and selecting the devices below can change the panel's
  // members. They are what the profile asked for and are compared with the result.
  const std::u16string videoDevice = panel.m_videoDevice;
  const std::u16string audioDevice = panel.m_audioDevice;
  // The pairs hold copies of the texts, so a change that one list makes to the panel's members
  // cannot alter the values still to be shown.
  const std::pair<int, std::u16string> texts[] = {{tabsettings::kInputSizeList, panel.m_inputSize},
                                                  {tabsettings::kFrameRateList, panel.m_frameRate},
                                                  {tabsettings::kSampleRateList, panel.m_sampleRate},
                                                  {tabsettings::kAudioBitrateList, panel.m_audioBitrate}};
  for (const auto& [id, text] : texts) ShowInList(static_cast<QComboBox*>(panel.GetDlgItem(id)), text);
  panel.RefreshVideoBitrateRows();
  m_preview->FillOutputList();
  panel.FillVideoDevices();
  panel.OnVideoDeviceSelected();
  panel.OnAudioDeviceSelected();
  if (!panel.m_videoFormat.empty()) panel.FillAudioFormats();
  if (MetadataPage* page = panel.GetMetadataPage()) page->SetEntries(panel.m_metadataEntries);
  // An empty name means the profile asked for no particular device, so there is nothing to warn
  // about. Otherwise a different name shows that another device was selected in its place.
  if (!videoDevice.empty() && panel.m_videoDevice != videoDevice) {
    ShowWarning(u"Problem with video capture device.",
                u"Profile specified the device: " + videoDevice + u"\r\nSelected default device: " + panel.m_videoDevice,
                MB_ICONEXCLAMATION);
  }
  if (!audioDevice.empty() && panel.m_audioDevice != audioDevice) {
    ShowWarning(u"Problem with audio capture device.",
                u"Profile specified the device: " + audioDevice + u"\r\nSelected default device: " + panel.m_audioDevice,
                MB_ICONEXCLAMATION);
  }
  panel.EnableVideoControls(panel.m_videoOn != 0, !panel.m_videoDevice.empty());
  panel.EnableAudioControls(panel.m_audioOn != 0, !panel.m_audioDevice.empty());
  if (panel.m_audioOn != 0) panel.FillAudioFormats();
  SetIdleControlsEnabled(true);
  // Starting needs at least one of video and audio.
  GetDlgItem(kOwnerStartButton)->setEnabled(panel.m_videoOn != 0 || panel.m_audioOn != 0);
  GetDlgItem(kRecordButton)->setEnabled(false);
  // Cleared before the bandwidth is added up, so that step runs with the panel in its normal
  // state.
  panel.SetApplying(false);
  panel.UpdateTotalBandwidth();
  update();
}
