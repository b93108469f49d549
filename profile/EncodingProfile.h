#pragma once
// Every setting of one encoding session, held as the texts of the profile file; the few choices
// from fixed lists are codes (ProfileCodes.h), and flags record which optional parts were there.
// The record checks nothing: the validator does.
#include <string>
#include <vector>

#include "media/framework/CaptureSettings.h"
#include "media/framework/XmlNode.h"
#include "platform/com/HResult.h"
#include "profile/H264AdvancedSettings.h"
#include "profile/TimecodePosition.h"
#include "profile/VP6AdvancedSettings.h"

// The frame size of one output stream; the i-th belongs to the i-th video bit rate.
struct OutputSize {
  std::u16string width;
  std::u16string height;
};

class EncodingProfile {
 public:
  EncodingProfile();
  EncodingProfile(const EncodingProfile&) = delete;
  EncodingProfile& operator=(const EncodingProfile&) = delete;

  // Clears everything but the path (logLevel "0", unknown codes, drop frames and system timecode on).
  void Reset();
  int SetPath(const std::u16string& path);

  // Resets, then reads the file at the path. E_FAIL with a caption and a message for the user
  // (none for an empty path); the record then stays reset.
  HRESULT LoadFromFile(std::u16string& caption, std::u16string& message);
  // Writes the profile in UTF-16LE; the old file is replaced only by a complete new one. E_FAIL
  // when the path is empty or the file cannot be written.
  HRESULT SaveToFile() const;
  // The whole profile as XML, declaration first.
  HRESULT WriteXml(ryxcommon::XmlOutputStream& stream) const;

  std::u16string rootElementName;
  std::u16string presetName;
  std::u16string presetDescription;
  bool videoEnabled;
  std::u16string videoDevice;
  std::u16string videoWidth;
  std::u16string videoHeight;
  std::u16string videoFrameRate;
  int videoFormat;
  std::vector<std::u16string> videoDataRates;
  std::vector<OutputSize> outputSizes;
  std::u16string videoCrossbarInput;
  bool autoAdjustEnabled;
  std::u16string maxBufferSize;
  bool dropFramesEnabled;
  bool degradeQualityEnabled;
  std::u16string minVideoBitrate;
  bool preservePfq;
  VP6AdvancedSettings vp6Advanced;
  H264AdvancedSettings h264Advanced;
  bool timecodeEnabled;
  bool systemTimecode;
  bool deviceTimecodeEnabled;
  bool burnTimecode;
  std::u16string vitcLine;
  std::u16string timecodeFrameRate;
  TimecodePosition timecodePosition;
  bool cropEnabled;
  std::u16string cropLeft;
  std::u16string cropTop;
  std::u16string cropRight;
  std::u16string cropBottom;
  bool deinterlace;
  bool preserveAspect;
  bool audioEnabled;
  std::u16string audioDevice;
  int audioFormat;
  std::u16string audioDataRate;
  std::u16string audioSampleRate;
  int audioChannels;
  std::u16string inputVolume;
  std::u16string audioCrossbarInput;
  bool restartIntervalSet;
  std::u16string restartDays;
  std::u16string restartHours;
  std::u16string restartMinutes;
  bool reconnectIntervalSet;
  std::u16string reconnectAttempts;
  std::u16string reconnectInterval;
  bool rtmpEnabled;
  std::u16string rtmpUrl;
  std::u16string rtmpBackupUrl;
  std::u16string rtmpStream;
  bool fileEnabled;
  bool limitBySizeEnabled;
  std::u16string limitSize;
  bool limitByDurationEnabled;
  std::u16string limitHours;
  std::u16string limitMinutes;
  std::u16string filePath;
  bool metadataPageShown;
  std::vector<MetadataEntry> metadataEntries;
  bool inputPreviewSet;
  bool outputPreviewSet;
  bool audioPreviewSet;
  std::u16string inputZoom;
  std::u16string outputZoom;
  bool logSet;
  std::u16string logLevel;
  std::u16string logDirectory;
  std::u16string profilePath;

 private:
  void ReadDocument(const ryxcommon::XmlNode& root);
};
