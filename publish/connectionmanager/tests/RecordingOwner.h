#pragma once
// What stands for the output manager in the connection manager's tests: it keeps every report
// as a line ("log:", "closed:", "published:", "ended:") for the test to wait on, and a tick
// source that makes the manager's seconds short.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "media/framework/TimerService.h"
#include "publish/connectionmanager/IConnectionManagerSink.h"
#include "publish/testsupport/WaitUntil.h"

namespace publish {

class RecordingOwner : public IConnectionManagerSink {
 public:
  void OnLog(const char* text) override { Add(std::string("log:") + text); }
  void OnConnectionClosed(const char* url) override { Add(std::string("closed:") + url); }
  void OnStreamPublished(const char* url, const char* name, rtmpclient::INetStream* stream, bool republish) override {
    Add(std::string("published:") + url + ":" + name + ":" + (stream ? "stream" : "null") + ":" +
        (republish ? "true" : "false"));
  }
  void OnStateChanged() override { ++stateChanges; }
  void OnReconnectEnded(std::string url, bool disabled) override {
    Add("ended:" + url + ":" + (disabled ? "true" : "false"));
  }

  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_lines;
  }
  // The lines that start with prefix.
  std::vector<std::string> linesWith(const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : lines())
      if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
  }
  bool waitFor(const std::string& prefix, size_t count = 1, int timeoutMs = 10000) {
    return publishtest::WaitUntil([&] { return linesWith(prefix).size() >= count; }, timeoutMs);
  }
  void clear() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_lines.clear();
  }

  std::atomic<int> stateChanges{0};

 protected:
  void Add(const std::string& line) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_lines.push_back(line);
  }

 private:
  std::mutex m_lock;
  std::vector<std::string> m_lines;
};

// A second of the manager's timers lasts tickMs; ticks() counts the seconds gone by.
class FastTicks final : public TimerTickSource {
 public:
  explicit FastTicks(DWORD tickMs) : m_tickMs(tickMs) {}
  bool WaitForTick(ryxcommon::OS::Event& stop) override {
    stop.Lock(m_tickMs);
    if (!stop.TimedOut()) return false;
    ++m_ticks;
    return true;
  }
  int ticks() const { return m_ticks; }

 private:
  const DWORD m_tickMs;
  std::atomic<int> m_ticks{0};
};

}  // namespace publish
