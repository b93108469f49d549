#pragma once
// Sinks for the connection's tests that keep what they are told, for the test thread to wait on.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "publish/rtmpclient/INetConnection.h"
#include "publish/rtmpclient/INetStream.h"

namespace rtmpclient {

// A text as the sinks got it: "(null)" for a null pointer.
inline std::string Text(const char* text) { return text ? text : "(null)"; }

class EventLog {
 public:
  void add(const std::string& event) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_events.push_back(event);
    m_changed.notify_all();
  }
  std::vector<std::string> events() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_events;
  }
  // Waits until an event starts with the prefix; returns it, or "" after the time.
  std::string waitFor(const std::string& prefix, int timeoutMs = 10000) {
    std::unique_lock<std::mutex> lock(m_lock);
    std::string found;
    m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
      for (const std::string& e : m_events)
        if (e.rfind(prefix, 0) == 0) return found = e, true;
      return false;
    });
    return found;
  }
  int count(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(m_lock);
    int n = 0;
    for (const std::string& e : m_events) n += e.rfind(prefix, 0) == 0;
    return n;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::string> m_events;
};

// Connection events as "code|level|description|detail|redirect" and calls as "call:name".
class RecordingConnectionSink : public INetConnectionSink, public EventLog {
 public:
  void OnStatus(const char* code, const char* level, const char* description, const char* detail,
                const char* redirect) override {
    add(Text(code) + "|" + Text(level) + "|" + Text(description) + "|" + Text(detail) + "|" + Text(redirect));
  }
  void OnCall(const char* method, const uint8_t*, uint32_t, IRetValue* retValue) override {
    add("call:" + Text(method) + (retValue ? "" : " (no answer)"));
  }
};

// Stream events as "code|level|description|details", data as "data:name" and media as "media:type".
class RecordingStreamSink : public INetStreamSink, public EventLog {
 public:
  void OnStatus(const char* code, const char* level, const char* description, const char* details) override {
    add(Text(code) + "|" + Text(level) + "|" + Text(description) + "|" + Text(details));
  }
  void OnData(const char* handler, const uint8_t*, uint32_t) override { add("data:" + Text(handler)); }
  void OnMedia(uint32_t timestamp, uint8_t type, const uint8_t*, uint32_t) override {
    add("media:" + std::to_string(type) + "@" + std::to_string(timestamp));
  }
};

}  // namespace rtmpclient
