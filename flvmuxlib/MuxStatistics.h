#pragma once
// The multiplexer's statistics: totals and damped rates fed by the dequeues (under the filter
// mutex) and read by the window and the engine (without it). A lock of their own keeps each
// reading consistent and never waits for a delivery.
#include <cstdint>
#include <mutex>

#include "flvmuxlib/DampedValue.h"

namespace RyxFlvMux {

class MuxStatistics {
 public:
  static constexpr int64_t kWindow = 10'000'000;  // one second in 100 ns

  void Reset();
  // A video frame taken from the queue at `time`: its body size, with or without a payload.
  void AddVideoFrame(int64_t time, int64_t bodySize, bool payload);
  // An audio packet taken at `time`: the bytes it counts and its damped bit value.
  void AddAudioPacket(int64_t time, int64_t bytes, int64_t bits);
  // The stream times the averages divide by (100 ns); set values only.
  void SetVideoTime(int64_t time);
  void SetAudioTime(int64_t time);

  int32_t AudioBitrate() const;
  int32_t AudioAverageBitrate() const;
  int32_t AudioTime() const;
  int32_t VideoBitrate() const;
  int32_t VideoAverageBitrate() const;
  double VideoFrameRate() const;
  double VideoAverageFrameRate() const;
  int32_t DroppedFramesPerSecond() const;
  int32_t DroppedFrames() const;
  int32_t VideoFrames() const;
  int32_t VideoTime() const;

 private:
  mutable std::mutex m_lock;
  int64_t m_audioBytes = 0;
  int64_t m_videoBytes = 0;
  int64_t m_videoFrames = 0;
  int64_t m_droppedFrames = 0;
  int64_t m_videoTime = 0;
  int64_t m_audioTime = 0;
  DampedValue<int64_t> m_audioBits;
  DampedValue<int64_t> m_videoBits;
  DampedValue<double> m_frameRate;
  DampedValue<int64_t> m_dropped;
};

}  // namespace RyxFlvMux
