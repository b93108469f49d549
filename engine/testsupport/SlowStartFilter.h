#pragma once
// A filter without pins that takes its time to run, as a device that needs a moment to come up:
// Run answers S_FALSE, and GetState answers VFW_S_STATE_INTERMEDIATE until the test lets the
// transition end. It counts the state queries made after a Run.
#include <atomic>

#include "media/framework/BaseFilter.h"

namespace lvtest {

class SlowStartFilter final : public ryxcommon::DS::BaseFilter {
 public:
  static ComPtr<SlowStartFilter> Create();

  SlowStartFilter(IUnknown* outer, LONG* objectCounter);

  int GetPinCount() override { return 0; }
  ryxcommon::DS::BasePin* GetPin(int) override { return nullptr; }
  HRESULT Run(REFERENCE_TIME start) override;
  HRESULT GetState(DWORD milliseconds, FILTER_STATE* state) override;

  // The transition to running ends.
  void Finish() { m_finished = true; }
  int QueriesWhileStarting() const { return m_queries; }

 private:
  std::atomic<bool> m_starting{false};
  std::atomic<bool> m_finished{false};
  std::atomic<int> m_queries{0};
};

}  // namespace lvtest
