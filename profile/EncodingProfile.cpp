/*
 * Gives the settings record its starting state and its file path. Reset puts the settings back to
 * their defaults and leaves the path alone, which lets LoadFromFile call it first and still know
 * what to open.
 */
#include "profile/EncodingProfile.h"

#include "profile/ProfileCodes.h"

// Reset supplies the first values of the flags and codes, which have no initializers. The log
// level is then emptied, so a new record holds "" where a reset one holds "0".
EncodingProfile::EncodingProfile() {
  Reset();
  logLevel.clear();
}

void EncodingProfile::Reset() {
  // A text field added to the class has to be listed here, or its old value survives into the next
  // load; the same goes for the flag list below.
  for (std::u16string* text :
       {&rootElementName, &presetName,     &presetDescription, &videoDevice,     &videoWidth,     &videoHeight,
        &videoFrameRate,  &videoCrossbarInput, &maxBufferSize, &minVideoBitrate, &vitcLine,       &timecodeFrameRate,
        &cropLeft,        &cropTop,        &cropRight,         &cropBottom,      &audioDevice,    &audioDataRate,
        &audioSampleRate, &inputVolume,    &audioCrossbarInput, &restartDays,    &restartHours,   &restartMinutes,
        &reconnectAttempts, &reconnectInterval, &rtmpUrl,      &rtmpBackupUrl,   &rtmpStream,     &limitSize,
        &limitHours,      &limitMinutes,   &filePath,          &inputZoom,       &outputZoom,     &logDirectory})
    text->clear();
  logLevel.assign(1, u'0');
  videoFormat = kVideoFormatUnknown;
  audioFormat = kAudioFormatUnknown;
  audioChannels = kChannelsUnknown;
  for (bool* flag :
       {&videoEnabled, &autoAdjustEnabled, &degradeQualityEnabled, &preservePfq, &timecodeEnabled,
        &deviceTimecodeEnabled, &burnTimecode, &cropEnabled, &deinterlace, &preserveAspect, &audioEnabled,
        &restartIntervalSet, &reconnectIntervalSet, &rtmpEnabled, &fileEnabled, &limitBySizeEnabled,
        &limitByDurationEnabled, &metadataPageShown, &inputPreviewSet, &outputPreviewSet, &audioPreviewSet, &logSet})
    *flag = false;
  // These two start as true, so a profile without the matching elements leaves them on.
  dropFramesEnabled = true;
  systemTimecode = true;
  videoDataRates.clear();
  outputSizes.clear();
  metadataEntries.clear();
  vp6Advanced.Reset();
  h264Advanced.Reset();
  timecodePosition.Reset();
}

// Stores the path without touching the file or the other settings; the result is 0 whatever the
// path.
int EncodingProfile::SetPath(const std::u16string& path) {
  profilePath = path;
  return 0;
}
