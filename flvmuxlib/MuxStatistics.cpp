/*
 * Keeps totals and damped rates for both streams behind one mutex. The Add calls feed the totals
 * and windows, the time setters supply the divisor of the averages, and the getters convert units
 * on the way out. Totals and times carry over until Reset clears them.
 */
#include "flvmuxlib/MuxStatistics.h"

namespace RyxFlvMux {

using Guard = std::lock_guard<std::mutex>;

void MuxStatistics::Reset() {
  Guard guard(m_lock);
  m_audioBytes = m_videoBytes = m_videoFrames = m_droppedFrames = m_videoTime = m_audioTime = 0;
  m_audioBits.Reset(kWindow);
  m_videoBits.Reset(kWindow);
  m_frameRate.Reset(kWindow);
  m_dropped.Reset(kWindow);
}

void MuxStatistics::AddVideoFrame(int64_t time, int64_t bodySize, bool payload) {
  Guard guard(m_lock);
  if (payload) {
    m_videoBytes += bodySize;
    ++m_videoFrames;
  } else {
    ++m_droppedFrames;
  }
  // A frame without payload still adds its body bits to the damped rate, though not to the byte
  // total. Both gauges below get an entry for every frame, 1 in one and 0 in the other.
  m_videoBits.Add(time, bodySize * 8);
  m_frameRate.Add(time, payload ? 1.0 : 0.0);
  m_dropped.Add(time, payload ? 0 : 1);
}

void MuxStatistics::AddAudioPacket(int64_t time, int64_t bytes, int64_t bits) {
  Guard guard(m_lock);
  m_audioBytes += bytes;
  m_audioBits.Add(time, bits);
}

void MuxStatistics::SetVideoTime(int64_t time) {
  Guard guard(m_lock);
  m_videoTime = time;
}

void MuxStatistics::SetAudioTime(int64_t time) {
  Guard guard(m_lock);
  m_audioTime = time;
}

int32_t MuxStatistics::AudioBitrate() const {
  Guard guard(m_lock);
  return int32_t(m_audioBits.Running() / 1000);
}

int32_t MuxStatistics::AudioAverageBitrate() const {
  Guard guard(m_lock);
  // Times are in 100 ns, so bytes * 8 * 10,000,000 / time is bits per second: 16,000 bytes in
  // 10,000,000 units give 128 kbit/s. Zero time returns 0 instead of dividing.
  return m_audioTime > 0 ? int32_t(m_audioBytes * 80'000'000 / m_audioTime / 1000) : 0;
}

int32_t MuxStatistics::AudioTime() const {
  Guard guard(m_lock);
  return int32_t(m_audioTime / 10000);
}

int32_t MuxStatistics::VideoBitrate() const {
  Guard guard(m_lock);
  return int32_t(m_videoBits.Running() / 1000);
}

int32_t MuxStatistics::VideoAverageBitrate() const {
  Guard guard(m_lock);
  return m_videoTime > 0 ? int32_t(double(m_videoBytes) / (double(m_videoTime) / 1e7) / 1000.0 * 8.0) : 0;
}

double MuxStatistics::VideoFrameRate() const {
  Guard guard(m_lock);
  return m_videoTime > 0 ? m_frameRate.Running() : 0.0;
}

double MuxStatistics::VideoAverageFrameRate() const {
  Guard guard(m_lock);
  // Frames without payload are left out: 60 counted frames in 20,000,000 units give 30.
  return m_videoTime > 0 ? double(m_videoFrames) * 1e7 / double(m_videoTime) : 0.0;
}

int32_t MuxStatistics::DroppedFramesPerSecond() const {
  Guard guard(m_lock);
  return int32_t(m_dropped.Running());
}

int32_t MuxStatistics::DroppedFrames() const {
  Guard guard(m_lock);
  return int32_t(m_droppedFrames);
}

int32_t MuxStatistics::VideoFrames() const {
  Guard guard(m_lock);
  return int32_t(m_videoFrames);
}

int32_t MuxStatistics::VideoTime() const {
  Guard guard(m_lock);
  return int32_t(m_videoTime / 10000);
}

}  // namespace RyxFlvMux
