#pragma once
// The graph-layer fixture with the framework's test filters counted by one object counter,
// which must be back at 0 once the graph is gone.
#include <gtest/gtest.h>

#include "FilterTestKit.h"
#include "platform/dshow/tests/DShowTestKit.h"

namespace lvtest {

class GraphTest : public DShowTest {
 public:
  ~GraphTest() override {
    ReleaseGraph();
    EXPECT_EQ(alive, 0) << "a framework filter was left alive";
  }

  ComPtr<IBaseFilter> Find(LPCWSTR name) {
    ComPtr<IBaseFilter> filter;
    graph->FindFilterByName(name, &filter.p());
    return filter;
  }

  LONG alive = 0;  // the framework's test filters
};

}  // namespace lvtest
