#pragma once
// The end-of-encoding figures as the status panel shows them, for the usage report.
#include <array>
#include <string>

struct StatisticsTexts {
  static constexpr int kMaxStreams = 10;
  enum StreamText { kTime, kBitrate, kInputFps, kInputDrops, kOutputFps, kOutputDrops, kStreamTexts };

  // No stream and no audio text: there is nothing to report.
  bool IsEmpty() const { return streamCount <= 0 && audioTime.empty() && audioBitrate.empty(); }

  int streamCount = 0;
  std::array<std::array<std::u16string, kStreamTexts>, kMaxStreams> streams;
  std::u16string audioTime;
  std::u16string audioBitrate;
};
