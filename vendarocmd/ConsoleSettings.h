#pragma once
// The console's settings in working form, between the profile's texts and the engine's record.
#include <string>
#include <vector>

#include "media/framework/CaptureSettings.h"
#include "profile/H264AdvancedSettings.h"
#include "profile/VP6AdvancedSettings.h"

// The leading decimal integer of a profile text ("150%" gives 150); 0 without one.
int ProfileInteger(const std::u16string& text);
// The value of a size, duration or buffer text: its leading integer when it holds only "-", "."
// and digits; 0 for any other text.
int ProfileNumber(const std::u16string& text);

struct ConsoleStreamSetting {
  int bitrate = 0;  // kbit/s
  int width = 0;
  int height = 0;
  bool operator==(const ConsoleStreamSetting&) const = default;
};

struct ConsoleSettings {
  std::u16string presetName;
  std::u16string presetDescription;

  bool videoEnabled = false;
  std::u16string videoDevice;
  int width = 0;
  int height = 0;
  double frameRate = 0;
  int videoFormat = 0;  // 1 VP6, 2 H.264
  std::vector<ConsoleStreamSetting> outputStreams;
  int videoCrossbarInput = 0;
  VP6AdvancedSettings vp6Advanced;
  H264AdvancedSettings h264Advanced;

  bool timecodeEnabled = false;
  bool systemTimecode = false;
  bool deviceTimecode = false;
  bool burnInTimecode = false;
  int vitcLine = 0;
  int timecodeFrameRate = 0;
  int burnInRow = 0;
  int burnInColumn = 0;

  bool cropEnabled = false;
  int cropLeft = 0;
  int cropTop = 0;
  int cropRight = 0;
  int cropBottom = 0;

  bool deinterlace = false;
  bool preserveAspect = false;

  bool audioEnabled = false;
  std::u16string audioDevice;
  int audioFormat = 0;  // 1 MP3, 2 NellyMoser, 3 AAC, 4 HE-AAC
  int audioBitrate = 0;  // kbit/s
  int sampleRate = 0;    // Hz
  int channels = 0;
  int inputVolume = 0;
  int audioCrossbarInput = 0;

  bool autoAdjustEnabled = false;
  std::u16string maxBuffer;
  bool dropFrames = false;
  bool degradeQuality = false;
  std::u16string minVideoBitrate;
  bool preserveQuality = false;

  bool restartEnabled = false;
  int restartDays = 0;
  int restartHours = 0;
  int restartMinutes = 0;

  bool reconnectEnabled = false;
  int reconnectAttempts = 0;  // -1 for no limit
  int reconnectInterval = 0;  // seconds

  bool publishingEnabled = false;
  std::u16string primaryUrl;
  std::u16string backupUrl;
  std::u16string streamName;
  std::vector<std::u16string> streamNames;  // filled when a session starts

  bool fileEnabled = false;
  bool limitBySize = false;
  std::u16string sizeLimit;  // MB
  bool limitByDuration = false;
  std::u16string durationHours;
  std::u16string durationMinutes;
  std::u16string outputPath;
  std::vector<std::u16string> outputFiles;  // filled when a session starts

  std::vector<MetadataEntry> metadata;

  // Taken from the profile when it is loaded, not by the conversion.
  bool inputPreview = false;
  bool outputPreview = false;
  bool audioPreview = false;
  int inputZoom = 0;  // percent
  int outputZoom = 0;

  int logLevel = 0;  // above 0: file logging on
  std::u16string logDirectory;
};
