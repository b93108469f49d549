#pragma once
// Stands for the engine in the output manager's tests: it keeps the log lines.
#include <mutex>
#include <string>
#include <vector>

#include "publish/output/IOutputManagerSink.h"

namespace publish {

class EngineSink final : public IOutputManagerSink {
 public:
  void OnLog(const char* text) override {
    std::lock_guard<std::mutex> lock(m_lock);
    m_lines.push_back(text);
  }
  void OnStateChanged() override {}
  void OnReconnectEnded(std::string, bool) override {}

  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_lines;
  }

 private:
  std::mutex m_lock;
  std::vector<std::string> m_lines;
};

}  // namespace publish
