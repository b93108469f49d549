#pragma once
// A live video source for graph tests: one output ("Capture", reporting PIN_CATEGORY_CAPTURE,
// or another category) offering one RGB32 type, with a sample pool of its own. While running, a
// thread delivers samples numbered across runs, stamped with stream times of the graph clock (clock time
// minus the run's start); the first byte of sample n is n & 0xFF. Paused, it reports
// VFW_S_CANT_CUE, as live sources do.
#include <atomic>
#include <thread>

#include "platform/dshow/Formats.h"
#include "platform/dshow/SystemFilter.h"
#include "platform/dshow/testsupport/SamplePool.h"

namespace lvtest {

class ClockSource final : public SystemFilter {
 public:
  static ComPtr<ClockSource> Create(const GUID& category, DWORD intervalMs = 2);

  ClockSource(IUnknown* outer, const GUID& category, DWORD intervalMs);

  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME start) override;
  HRESULT GetState(DWORD milliseconds, FILTER_STATE* state) override;

  LONG Delivered() const { return delivered_; }
  // Sends an event through the graph, as a capture filter does.
  void Raise(LONG code, LONG_PTR param1, LONG_PTR param2) { NotifyEvent(code, param1, param2); }

  static constexpr LONG kWidth = 8, kHeight = 4;

 private:
  class Output;

  ~ClockSource() override;
  void StopThread();
  void Push();

  Output* output_;
  const DWORD intervalMs_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<LONG> delivered_{0};
  std::atomic<LONG> next_{0};  // numbers continue across runs
  REFERENCE_TIME start_ = 0;
};

}  // namespace lvtest
