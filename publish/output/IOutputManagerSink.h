#pragma once
// What the output manager reports to the engine.
#include <string>

namespace publish {

class IOutputManagerSink {
 public:
  virtual ~IOutputManagerSink() = default;
  virtual void OnLog(const char* text) = 0;
  virtual void OnStateChanged() = 0;
  virtual void OnReconnectEnded(std::string url, bool reconnectionDisabled) = 0;
};

}  // namespace publish
