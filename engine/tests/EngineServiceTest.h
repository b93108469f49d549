#pragma once
// A running engine with a recording event sink and a graph of the test's own, for the tests of
// the engine's build services.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/VendaroCore.h"
#include "engine/tests/RecordingCoreSink.h"
#include "media/framework/testsupport/TestGraph.h"

namespace lvtest {

class EngineServiceTest : public ::testing::Test {
 public:
  EngineServiceTest() {
    CreateVendaroCore(&core, &sink);
    EXPECT_NE(core, nullptr);
  }
  ~EngineServiceTest() override { DestroyVendaroCore(core); }

  VDCore::VendaroCore& Engine() { return *static_cast<VDCore::VendaroCore*>(core); }

  // The texts of the log lines of that name ("FileLog" or "DisplayLog"), without their stamps.
  std::vector<std::u16string> Lines(const std::u16string& name) {
    std::vector<std::u16string> lines;
    for (const RecordedEvent& event : sink.Events()) {
      if (event.name != name) continue;
      const size_t separator = event.text1.find(u" : ");
      lines.push_back(separator == std::u16string::npos ? event.text1 : event.text1.substr(separator + 3));
    }
    return lines;
  }
  // The messages of the error reports.
  std::vector<std::u16string> Reports() {
    std::vector<std::u16string> messages;
    for (const RecordedEvent& event : sink.Events())
      if (event.name == u"Error") messages.push_back(event.text2);
    return messages;
  }

  RecordingCoreSink sink;
  VDCore::IVendaroCore* core = nullptr;
  TestGraph graph;
};

}  // namespace lvtest
