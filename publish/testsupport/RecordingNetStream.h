/*
 * Keeps what is written to the stream in two lists in memory instead of sending it. send,
 * writeMedia and SetFrameDrop append through one helper, and the getters return copies under the
 * same mutex, so a test can read while another thread writes. The other overrides do nothing or
 * report zero or false.
 */
#pragma once
// A stand-in for a published RTMP stream: it records what is written to it (one line per call:
// "data:<handler>@<time>" or "<type>:<first bytes>@<time>") and the drop commands it is given.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "publish/rtmpclient/INetStream.h"

namespace publishtest {

class RecordingNetStream final : public rtmpclient::INetStream {
 public:
  double GetBufferLength(int32_t* bytes) override { return *bytes = 0; }
  int32_t GetDroppedFrames() override { return 0; }
  int32_t GetBufferGrowth() override { return 0; }
  // Only the mode is kept; the second argument is dropped.
  void SetFrameDrop(int32_t mode, int32_t) override { add(m_drops, mode); }
  void GetUpstreamRate(int32_t* rate) override { *rate = 0; }
  void close() override {}
  int publish(const char*, const char*) override { return 0; }
  int unpublish() override { return 0; }
  int play(const char*, double, double, bool, bool) override { return 0; }
  bool seek(double) override { return false; }
  bool pause(bool) override { return false; }
  void receive(uint8_t, bool) override {}
  // The payload is left out of the record, and handler must not be null.
  bool send(const char* handler, const uint8_t*, uint32_t, uint32_t timestamp) override {
    add(m_calls, std::string("data:") + handler + "@" + std::to_string(timestamp));
    return true;
  }
  bool writeMedia(uint32_t timestamp, uint8_t type, const uint8_t* data, uint32_t length) override {
    std::string bytes;
    // Decimal values, each followed by a dot: type 9 with bytes 0x17 0x01 at time 40 gives
    // "9:23.1.@40", and an empty payload "9:@40".
    for (uint32_t i = 0; i < std::min<uint32_t>(length, 2); ++i) bytes += std::to_string(data[i]) + ".";
    add(m_calls, std::to_string(type) + ":" + bytes + "@" + std::to_string(timestamp));
    return true;
  }
  int32_t getQueuedCount() override { return 0; }

  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_calls;
  }
  std::vector<int32_t> dropCommands() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_drops;
  }

 private:
  template <class T>
  void add(std::vector<T>& list, T value) {
    std::lock_guard<std::mutex> lock(m_lock);
    list.push_back(std::move(value));
  }

  std::mutex m_lock;
  std::vector<std::string> m_calls;
  std::vector<int32_t> m_drops;
};

}  // namespace publishtest
