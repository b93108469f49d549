// The values the validator writes for the sections that are switched off.
#include "media/framework/ProgramFolders.h"
#include "profile/OptionTables.h"
#include "profile/ProfileCodes.h"
#include "profile/ProfileValidator.h"

// Leaves exactly one data rate and one output size, since CheckOutputSizes wants as many sizes as
// rates; that size repeats the 320 by 240 input. The advanced settings of both formats are reset,
// not just those of VP6.
void ProfileValidator::ResetVideo() {
  EncodingProfile& p = *m_profile;
  p.videoHeight = u"240";
  p.videoWidth = u"320";
  p.videoFormat = kVideoFormatVP6;
  p.videoFrameRate = u"15";
  p.videoCrossbarInput = u"0";
  ResetCrop();
  p.vp6Advanced.Reset();
  p.h264Advanced.Reset();
  p.videoDataRates = {u"500"};
  p.outputSizes = {{u"320", u"240"}};
  ResetAutoAdjust();
}

void ProfileValidator::ResetCrop() {
  EncodingProfile& p = *m_profile;
  p.cropLeft = p.cropRight = p.cropTop = p.cropBottom = u"0";
}

void ProfileValidator::ResetAutoAdjust() {
  EncodingProfile& p = *m_profile;
  p.maxBufferSize = u"1";
  p.dropFramesEnabled = false;
  p.degradeQualityEnabled = false;
  p.minVideoBitrate.clear();
  p.preservePfq = false;
}

void ProfileValidator::ResetAudio() {
  EncodingProfile& p = *m_profile;
  p.audioFormat = kAudioFormatMp3;
  p.audioCrossbarInput = u"0";
  p.audioChannels = kChannelsMono;
  p.audioSampleRate = u"22050";
  p.audioDataRate = u"48";
  p.inputVolume = u"75";
}

// The timecode resets are nested: this one calls ResetDeviceTimecode, which calls ResetBurnIn.
// Resetting an outer section therefore also resets what lies below it, while the inner ones can be
// used alone.
void ProfileValidator::ResetTimecode() {
  m_profile->timecodeFrameRate = u"15";
  m_profile->systemTimecode = true;
  ResetDeviceTimecode();
}

void ProfileValidator::ResetDeviceTimecode() {
  m_profile->deviceTimecodeEnabled = false;
  m_profile->vitcLine = u"16";
  ResetBurnIn();
}

void ProfileValidator::ResetBurnIn() {
  m_profile->burnTimecode = false;
  m_profile->timecodePosition.Reset();
}

void ProfileValidator::ResetRtmpOutput() {
  m_profile->rtmpUrl = DefaultServerUrl;
  m_profile->rtmpStream = u"livestream";
}

void ProfileValidator::ResetFileOutput() {
  // The extension follows what OutputContainer() reports at the moment of the call, so the
  // container has to be settled before this runs.
  m_profile->filePath = OutputContainer() == Container::kF4v ? u"sample.f4v" : u"sample.flv";
  ResetLimitBySize();
  ResetLimitByDuration();
}

void ProfileValidator::ResetLimitBySize() {
  m_profile->limitBySizeEnabled = false;
  m_profile->limitSize = u"10";
}

void ProfileValidator::ResetLimitByDuration() {
  m_profile->limitByDurationEnabled = false;
  m_profile->limitHours = u"1";
  m_profile->limitMinutes = u"0";
}

void ProfileValidator::ResetLog() {
  m_profile->logLevel = u"0";
  m_profile->logDirectory = VideoFolder();
}

// Shared by ResetLog and by the directory repair in CheckLog. The result of GetVideoFolder is not
// looked at; if it leaves the string empty, the log directory becomes empty, which CheckLog
// accepts.
std::u16string ProfileValidator::VideoFolder() {
  std::u16string videos;
  GetVideoFolder(videos);
  return videos;
}
