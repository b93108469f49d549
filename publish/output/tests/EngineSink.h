#pragma once
// Stands for the engine in the output manager's tests: it takes the reports and drops them.
#include "publish/output/IOutputManagerSink.h"

namespace publish {

class EngineSink final : public IOutputManagerSink {
 public:
  void OnLog(const char*) override {}
  void OnStateChanged() override {}
  void OnReconnectEnded(std::string, bool) override {}
};

}  // namespace publish
