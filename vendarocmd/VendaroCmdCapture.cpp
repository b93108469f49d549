// The engine's settings record of a session, from the console's settings and options.
#include "profile/ProfileCodes.h"
#include "vendarocmd/VendaroCmd.h"
#include "vendarodlg/SessionRules.h"

namespace {

// Translates the console's settings into the record the engine runs from. FillCaptureSettings
// resets the record and then calls the fill functions, the video, audio and publishing ones only
// when their part is switched on. A part that is off keeps what Reset left. The fill functions set
// flags to true and do not clear them, so Reset has to come first.
void FillVideo(const ConsoleSettings& s, CaptureSettings& c) {
  VideoInfo& v = c.videoinfo;
  c.videoEnabled = true;
  v.videodevice = s.videoDevice;
  v.frameRate = s.frameRate;
  for (const ConsoleStreamSetting& stream : s.outputStreams)
    v.outputs.push_back({DWORD(stream.bitrate), WORD(stream.width), WORD(stream.height)});
  v.videoCodec = WORD(s.videoFormat);
  v.captureWidth = WORD(s.width);
  v.captureHeight = WORD(s.height);
  v.crossbarInput = WORD(s.videoCrossbarInput);
  // The codec-specific values are written for the chosen format alone; with any format other than
  // these two, the advanced part stays as Reset left it.
  if (s.videoFormat == kVideoFormatVP6) {
    v.advanced.vp6 = {BYTE(s.vp6Advanced.GetKeyframeFrequency()), BYTE(s.vp6Advanced.GetQuality()),
                      BYTE(s.vp6Advanced.GetNoiseReduction()), BYTE(s.vp6Advanced.GetDatarateWindow()),
                      BYTE(s.vp6Advanced.GetCpuUsage())};
  } else if (s.videoFormat == kVideoFormatH264) {
    // Profile index 0 Baseline, 1 Main; the engine counts from 1 and takes 3 for any other.
    const int profile = s.h264Advanced.GetProfile();
    v.advanced.h264.profile = BYTE(profile == 0 ? 1 : profile == 1 ? 2 : 3);
    v.advanced.h264.level = s.h264Advanced.GetLevel();
    v.advanced.h264.keyFrame = BYTE(s.h264Advanced.GetKeyframeFrequency());
  }
}

// Runs whether or not video is enabled, because each group here has its own switch. A group that
// is off is skipped, so its values in the settings do not reach the engine.
void FillTimecodeCropAndAdjust(const ConsoleSettings& s, CaptureSettings& c) {
  VideoInfo& v = c.videoinfo;
  if (s.timecodeEnabled) {
    TimecodeInfo& t = v.timecodeinfo;
    t.enabled = true;
    t.frameInterval = BYTE(s.timecodeFrameRate);
    t.systemTimecode = s.systemTimecode;
    t.deviceTimecode = s.deviceTimecode;
    t.burnIn = s.burnInTimecode;
    t.vitcLine = BYTE(s.vitcLine);
    t.burnInRow = BYTE(s.burnInRow);
    t.burnInColumn = BYTE(s.burnInColumn);
  }
  if (s.cropEnabled) {
    v.crop.enabled = true;
    v.crop.left = WORD(s.cropLeft);
    v.crop.top = WORD(s.cropTop);
    v.crop.right = WORD(s.cropRight);
    v.crop.bottom = WORD(s.cropBottom);
  }
  if (s.deinterlace) v.deinterlace = true;
  // Auto-adjust acts on published streams only.
  if (s.publishingEnabled && s.autoAdjustEnabled) {
    FillAutoAdjustGroup(v.autoAdjust, ProfileNumber(s.maxBuffer), s.dropFrames, s.degradeQuality,
                        ProfileNumber(s.minVideoBitrate), s.preserveQuality);
  }
}

// Audio values sit directly in the record, not in a sub-record as video does. The casts narrow to
// 16 bits, so a value has to be at most 65535; a sample rate of 48000 fits.
void FillAudio(const ConsoleSettings& s, CaptureSettings& c) {
  c.audioEnabled = true;
  c.audiodevice = s.audioDevice;
  c.audioCodec = WORD(s.audioFormat);
  c.inputVolume = WORD(s.inputVolume);
  c.channels = WORD(s.channels);
  c.sampleRate = WORD(s.sampleRate);
  c.audioBitrate = WORD(s.audioBitrate);
  c.audioCrossbarInput = WORD(s.audioCrossbarInput);
}

void FillPublishing(const ConsoleSettings& s, const CommandOptions& o, CaptureSettings& c) {
  // An authentication string counts only if its option was given; otherwise an empty one is
  // passed. ParseCommandLine has by then replaced an "@" value through ResolveCredential.
  FillServerGroup(c, s.primaryUrl, o.primaryAuthGiven ? o.primaryAuth : u"", s.backupUrl,
                  o.backupAuthGiven ? o.backupAuth : u"", s.streamNames);
  if (s.reconnectEnabled) FillReconnectGroup(c, s.reconnectAttempts, s.reconnectInterval);
  if (o.dvrStart) FillDvrStartGroup(c);
}

}  // namespace

// Reads the settings without changing them and returns 0 on every path. The stream names and
// output files are taken as they stand at the call, so both lists must be filled beforehand;
// RegisterWithFilledLists leaves them empty.
int CVendaroCmd::FillCaptureSettings(CaptureSettings& c) const {
  const ConsoleSettings& s = m_settings;
  // Reset leaves the preview flag off: no window shows a preview, so the graph ends the previews
  // in Null Renderers and nothing is converted or reconstructed for them.
  c.Reset();
  c.presetName = s.presetName;
  if (s.videoEnabled) FillVideo(s, c);
  FillTimecodeCropAndAdjust(s, c);
  if (s.audioEnabled) FillAudio(s, c);
  if (s.publishingEnabled) FillPublishing(s, m_options, c);
  c.metadata = s.metadata;
  if (s.fileEnabled) {
    FillArchiveGroup(c.saveFileSettings, s.limitBySize, GetFileSizeLimit(), s.limitByDuration,
                     GetDurationLimitSeconds(), s.outputFiles);
  }
  FillConfigFileGroups(c.muxOptions);
  return 0;
}
