// The engine's settings: its defaults and the session's copy.
#include "engine/VendaroCore.h"
#include "profile/OptionTables.h"

namespace VDCore {

// Writes only into the caller's struct and takes no lock: the session's copy stays as it is until
// SetSettings is called.
HRESULT VendaroCore::GetDefaultSettings(CaptureSettings& settings) {
  settings.previewEnabled = true;
  settings.videoEnabled = true;

  VideoInfo& video = settings.videoinfo;
  video.videodevice = u"0";
  video.frameRate = 15.0;
  video.outputs.push_back(OutputStream{.bitrate = 200, .width = 320, .height = 240});
  video.videoCodec = 1;
  video.captureWidth = 320;
  video.captureHeight = 240;
  video.crossbarInput = 0;
  // The H.264 level and key-frame index stay as they were: the profile always sets them.
  video.advanced.vp6.keyFrame = 4;
  // These are indexes, not the encoder's own values: Vp6BufferWindow turns window 2 into 5000 and
  // Vp6Speed turns 3 into 0.
  video.advanced.vp6.quality = 2;
  video.advanced.vp6.noiseReduction = 0;
  video.advanced.vp6.dataRateWindow = 2;
  video.advanced.vp6.cpuUsage = 3;
  video.timecodeinfo = TimecodeInfo{};
  video.timecodeinfo.frameInterval = 15;
  video.timecodeinfo.vitcLine = 16;
  video.crop.enabled = false;
  video.autoAdjust = AutoAdjustSettings{};
  video.deinterlace = false;

  settings.audioEnabled = true;
  settings.audiodevice = u"0";
  settings.audioCodec = 1;
  settings.inputVolume = 75;
  settings.channels = 1;
  settings.sampleRate = 22050;
  settings.audioBitrate = 48;
  settings.audioCrossbarInput = 0;

  settings.streamingEnabled = true;
  // RestartGraph compares the role with this exact text before it clears m_primaryGaveUp.
  settings.servers = {ServerSettings{.url = DefaultServerUrl, .role = u"Primary", .text = u"",
                                     .streamNames = {u"livestream"}}};

  settings.reconnectEnabled = false;
  settings.reconnectAttempts = 0;
  settings.reconnectInterval = 0;
  settings.metadata.clear();
  settings.presetName.clear();

  SaveFileSettings& file = settings.saveFileSettings;
  file.enabled = true;
  // RestartGraph passes both maxima to CreateNewFile without reading the limit flags, so the flags
  // alone do not hold back a maximum set here.
  file.limitSize = false;
  file.maxFileSize = 0;
  file.limitTime = false;
  file.maxTime = 0;
  file.files = {u"sample.flv"};
  return S_OK;
}

HRESULT VendaroCore::SetSettings(const CaptureSettings& settings) {
  ryxcommon::OS::Lock guard(&m_configLock);
  m_Config = settings;
  return S_OK;
}

// The copy is made while the lock is held, so a caller such as RestartGraph works on one
// consistent set even if SetSettings replaces m_Config meanwhile.
CaptureSettings VendaroCore::Settings() {
  ryxcommon::OS::Lock guard(&m_configLock);
  return m_Config;
}

}  // namespace VDCore
