#pragma once
// The settings of one encoding session: capture devices and formats, the output streams and
// their codecs, audio, servers, DVR, metadata, file output and the multiplexer and buffer
// options. The window and the console fill it, the engine copies it. Copies are deep (strings,
// vectors and the server list are the copy's own); a new or reset record has every flag clear,
// every number 0 and every text and list empty.
#include <list>
#include <string>
#include <vector>

#include "platform/win32/Types.h"

struct OutputStream {
  DWORD bitrate = 0;  // video, kbit/s
  WORD width = 0;
  WORD height = 0;
};

struct ServerSettings {
  std::u16string url;
  std::u16string role;  // "Primary" or "Backup"
  std::u16string text;  // carried to the output manager unchanged
  std::vector<std::u16string> streamNames;  // one per output stream, in output order
};

struct MetadataEntry {
  std::u16string key;
  std::u16string value;
};

// A DVR request; 40 bytes, copied as a whole.
struct DVRSettings {
  bool startNow : 1 = false;  // start recording at the time of the call
  bool stopNow : 1 = false;   // stop recording at the time of the call
  LONGLONG startRec = 0;      // seconds since 1970
  LONGLONG stopRec = 0;
  LONG begOffset = 0;
  LONG endOffset = 0;
  LONG maxLen = 0;
  bool append : 1 = false;
};
static_assert(sizeof(DVRSettings) == 40);

// The codec's advanced settings, one storage read by codec.
union AdvancedVideoSettings {
  struct {
    BYTE keyFrame;  // key-frame frequency index, 0-9 for 1-10 s
    BYTE quality;
    BYTE noiseReduction;
    BYTE dataRateWindow;
    BYTE cpuUsage;
  } vp6;
  struct {
    BYTE profile;
    float level;    // for example 3.1
    BYTE keyFrame;  // as the VP6 index
  } h264;
  DWORD words[3];
};
static_assert(sizeof(AdvancedVideoSettings) == 12);

struct TimecodeInfo {
  bool enabled : 1 = false;
  BYTE systemTimecode = 0;
  BYTE frameInterval = 0;  // frames between timecode messages
  bool deviceTimecode : 1 = false;  // counts only with `enabled`
  bool burnIn : 1 = false;
  BYTE vitcLine = 0;
  BYTE burnInRow = 0;     // 0 bottom, 1 middle, 2 top
  BYTE burnInColumn = 0;  // 0 left, 1 center, 2 right
};

struct CropSettings {
  bool enabled : 1 = false;
  WORD left = 0, top = 0, right = 0, bottom = 0;  // pixels
};

struct AutoAdjustSettings {
  bool enabled : 1 = false;
  BYTE maxBuffer = 0;  // 1 to 5
  bool dropFrames : 1 = false;
  bool degradeQuality : 1 = false;
  WORD minVideoBitrate = 0;  // kbit/s
  bool preserveQuality : 1 = false;
};

struct VideoInfo {
  std::u16string videodevice;  // a device name, with " [n]" for the n-th of that name
  double frameRate = 0;
  std::vector<OutputStream> outputs;
  WORD videoCodec = 0;  // 1 VP6, 2 H.264
  WORD captureWidth = 0;
  WORD captureHeight = 0;
  WORD crossbarInput = 0;
  AdvancedVideoSettings advanced{.words = {0, 0, 0}};
  TimecodeInfo timecodeinfo;
  CropSettings crop;
  AutoAdjustSettings autoAdjust;
  // Also makes the capture-format search try I420 only after every other format.
  bool deinterlace : 1 = false;
};

struct SaveFileSettings {
  bool enabled : 1 = false;
  bool limitSize : 1 = false;
  WORD maxFileSize = 0;  // MB, 0 none
  bool limitTime : 1 = false;
  DWORD maxTime = 0;  // seconds, 0 none
  std::vector<std::u16string> files;  // one per output stream
};

// Multiplexer and buffer options; 40 bytes, copied as a whole.
struct MuxBufferOptions {
  bool gapThresholdSet : 1 = false;
  double gapThreshold = 0;  // seconds, for the audio gap filler
  BYTE muxFlags = 0;        // bit 0 first-packet offset, bit 1 clock reference given
  DWORD referenceMonth = 0;
  DWORD referenceYear = 0;
  BYTE rtmpBufferCheck = 0;
  DWORD maxRtmpBufferSize = 0;      // KB
  DWORD maxRtmpBufferDuration = 0;  // seconds
};
static_assert(sizeof(MuxBufferOptions) == 40);

struct CaptureSettings {
  // Back to the record's defaults.
  void Reset();

  bool previewEnabled : 1 = false;  // set by every producer of a record
  bool videoEnabled : 1 = false;
  VideoInfo videoinfo;

  bool audioEnabled : 1 = false;
  std::u16string audiodevice;
  WORD audioCodec = 0;  // 1 MP3, 2 Nellymoser, 3 AAC, 4 HE-AAC
  WORD inputVolume = 0;  // 0 to 100
  WORD channels = 0;     // 1 mono, 2 stereo, 3 parametric stereo
  WORD sampleRate = 0;   // Hz
  WORD audioBitrate = 0;  // kbit/s
  WORD audioCrossbarInput = 0;

  bool streamingEnabled : 1 = false;
  std::list<ServerSettings> servers;  // primary first

  bool dvrEnabled : 1 = false;  // set when a DVR start stored `dvr`
  DVRSettings dvr;

  bool reconnectEnabled : 1 = false;
  LONG reconnectAttempts = 0;
  LONG reconnectInterval = 0;

  std::vector<MetadataEntry> metadata;
  std::u16string presetName;
  SaveFileSettings saveFileSettings;
  MuxBufferOptions muxOptions;
};
