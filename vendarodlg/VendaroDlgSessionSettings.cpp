// The engine's settings record of a session, filled from the panel, the dialog's name lists, its
// reconnect setting and DVR option, and the program's configuration file.
#include <QComboBox>
#include <cstdlib>

#include "media/framework/TextFunctions.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/Window.h"
#include "platform/win32/WideString.h"
#include "profile/ProfileCodes.h"
#include "profile/panel/TabSettings.h"
#include "vendarodlg/SessionRules.h"
#include "vendarodlg/VendaroDlg.h"

namespace {
// A text StringToInt refuses counts as 0.
int NumberOf(const std::u16string& text) {
  int value = 0;
  return StringToInt(text, value) ? value : 0;
}

// Runs only when video is on. BuildSessionSettings has just reset the record, so the timecode,
// crop, deinterlace and auto-adjust parts stay as Reset left them unless their option is set here.
void FillVideoGroup(CTabSettings& panel, const std::vector<PresetStream>& rows, VideoInfo& video) {
  video.videodevice = panel.m_videoDevice;
  // atof keeps the decimals, so "29.97" stays 29.97, and text with no leading number gives 0.
  video.frameRate = std::atof(Utf16ToUtf8(panel.m_frameRate).c_str());
  // The order of rows is the order of the outputs. The archive and stream names are built by the
  // same index, so these entries must not be sorted or skipped.
  for (const PresetStream& row : rows)
    video.outputs.push_back({DWORD(NumberOf(row.bitrate)), WORD(NumberOf(row.width)), WORD(NumberOf(row.height))});
  // Despite its name, IsVP6Selected returns a format code, not a yes or no. The code is stored as
  // it is and compared with kVideoFormatVP6 below.
  video.videoCodec = WORD(panel.IsVP6Selected());
  int width = 0;
  int height = 0;
  panel.ParseSize(width, height);
  video.captureWidth = WORD(width);
  video.captureHeight = WORD(height);
  video.crossbarInput = WORD(panel.m_videoCrossbarInput);
  // Just the chosen codec's part of advanced is written, so a reader must look at videoCodec
  // before using either part.
  if (video.videoCodec == kVideoFormatVP6) {
    video.advanced.vp6 = {BYTE(panel.m_vp6KeyframeFrequency), BYTE(panel.m_vp6Quality), BYTE(panel.m_vp6NoiseReduction),
                          BYTE(panel.m_vp6DatarateWindow), BYTE(panel.m_vp6CpuUsage)};
  } else {
    video.advanced.h264.profile = BYTE(panel.GetH264Profile());
    video.advanced.h264.level = panel.GetH264Level();
    video.advanced.h264.keyFrame = BYTE(panel.m_h264KeyframeFrequency);
  }
  if (panel.m_timecodeOn != 0) {
    TimecodeInfo& timecode = video.timecodeinfo;
    timecode.enabled = true;
    timecode.systemTimecode = BYTE(panel.m_systemTimecode);
    timecode.frameInterval = BYTE(panel.m_frameInterval);
    timecode.deviceTimecode = panel.m_deviceTimecode != 0;
    timecode.burnIn = panel.m_burnTimecode != 0;
    timecode.vitcLine = BYTE(panel.m_vitcLine);
    timecode.burnInRow = BYTE(panel.m_burnRow);
    timecode.burnInColumn = BYTE(panel.m_burnColumn);
  }
  if (panel.m_cropOn != 0) {
    video.crop.enabled = true;
    video.crop.left = WORD(panel.m_cropLeft);
    video.crop.top = WORD(panel.m_cropTop);
    video.crop.right = WORD(panel.m_cropRight);
    video.crop.bottom = WORD(panel.m_cropBottom);
  }
  if (panel.m_deinterlace != 0) video.deinterlace = true;
  // Auto-adjust acts on published streams only.
  if (panel.m_streamOn != 0 && panel.m_autoAdjust != 0) {
    // The two numbers go through NumberOf, so an empty or unreadable box arrives as 0 and does not
    // stop the session.
    FillAutoAdjustGroup(video.autoAdjust, NumberOf(panel.m_maxBuffer), panel.m_dropFrames != 0,
                        panel.m_degradeQuality != 0, NumberOf(panel.m_minVideoBitrate),
                        panel.m_preservePerFrameQuality != 0);
  }
}

// Called only when audio is on, and it is what sets audioEnabled. With audio off, the audio fields
// keep what Reset gave them.
void FillAudioGroup(CTabSettings& panel, CaptureSettings& settings) {
  settings.audioEnabled = true;
  settings.audiodevice = panel.m_audioDevice;
  settings.audioCodec = WORD(panel.GetAudioFormatIndex());
  settings.inputVolume = WORD(panel.m_volume);
  settings.channels = WORD(panel.GetChannelMode());
  const std::u16string sampleRate = GetWindowText(panel.GetDlgItem(tabsettings::kSampleRateList));
  // atoi stops at the first character that is not a digit, so "44100 Hz" would give 44100. WORD is
  // unsigned with a top value of 65535, so 48000 fits where a signed 16-bit type would not hold
  // it.
  settings.sampleRate = WORD(std::atoi(Utf16ToUtf8(sampleRate).c_str()));
  settings.audioBitrate = WORD(std::atoi(Utf16ToUtf8(panel.m_audioBitrate).c_str()));
  settings.audioCrossbarInput = WORD(panel.m_audioCrossbarInput);
}
}  // namespace

// Relies on the checks in StartEncoding having run first: CheckArchive fills m_archiveNames and
// CheckStreaming fills m_streamNames, and both lists are passed on here without another look.
// PrepareAndStart hands the finished record to the engine.
int CVendaroDlg::BuildSessionSettings(CaptureSettings& settings) {
  // Must come before the panel's members are read, since the code below takes most values from
  // them and not from the controls.
  CommitControls();
  settings.Reset();
  CTabSettings& panel = *m_panel;
  settings.previewEnabled = true;
  settings.videoEnabled = panel.m_videoOn != 0;
  settings.presetName = panel.m_presetName;
  const std::vector<PresetStream> rows = GetOutputStreams();
  if (settings.videoEnabled) FillVideoGroup(panel, rows, settings.videoinfo);
  if (panel.m_audioOn != 0) FillAudioGroup(panel, settings);
  // Reconnect and DVR belong to publishing, so their settings are ignored when the stream option
  // is off, even if they are still set in the dialog.
  if (panel.m_streamOn != 0) {
    FillServerGroup(settings, panel.m_url, u"", panel.m_backupUrl, u"", m_streamNames);
    if (m_reconnect.reconnect) FillReconnectGroup(settings, m_reconnect.attempts, m_reconnect.interval);
    // EnterSessionControls tests the same pair, stream box and DVR box, to label the Record
    // button. Change both places together, or the button will show the wrong state.
    if (static_cast<CheckBox*>(GetDlgItem(kOwnerDvrAutoRecordBox))->GetCheck() != 0) FillDvrStartGroup(settings);
  }
  settings.metadata = panel.m_metadataEntries;
  if (panel.m_saveToFile != 0) {
    // Each limit travels as a flag and a number. The size is in MB, as the message in
    // CheckArchiveLimits says, and the duration is in seconds.
    FillArchiveGroup(settings.saveFileSettings, panel.m_limitBySize != 0, NumberOf(panel.m_size),
                     panel.m_limitByDuration != 0, GetDurationLimitSeconds(), m_archiveNames);
  }
  FillConfigFileGroups(settings.muxOptions);
  return 0;
}

// Gives 0 when the duration limit is off. Otherwise 2 hours and 30 minutes become 2 * 3600 + 30 *
// 60 = 9000. The highest values CheckArchiveLimits lets through, 999 hours and 59 minutes, give
// 3599940, which fits an int.
int CVendaroDlg::GetDurationLimitSeconds() {
  if (m_panel->m_limitByDuration == 0) return 0;
  return NumberOf(m_panel->m_hours) * 3600 + NumberOf(m_panel->m_minutes) * 60;
}
