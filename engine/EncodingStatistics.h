#pragma once
// The per-output figures the engine collects once a second while encoding.
#include <cstdint>

struct StreamStatistics {
  int32_t videoTime = 0;  // ms
  int32_t videoBitrate = 0;  // kbit/s
  double controllerFrameRate = 0;
  int32_t droppedFrames = 0;
  double muxFrameRate = 0;
  int32_t muxDroppedFrames = 0;
  int32_t audioTime = 0;  // ms
  int32_t audioBitrate = 0;  // kbit/s
  int32_t audioCounter = 0;
  int32_t streamTime = 0;  // ms
  int32_t totalBitrate = 0;  // kbit/s
};

struct EncodingStatistics {
  int32_t streamCount = 0;
  StreamStatistics current[10];  // the last second
  StreamStatistics average[10];  // the whole run
};
