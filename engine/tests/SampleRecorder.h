#pragma once
// A renderer for the engine's tests: one input ("Input") that takes any type and records the
// times and length of every sample, on the system filters' base.
#include <mutex>
#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/dshow/SystemRenderer.h"

namespace lvtest {

struct RecordedTimes {
  REFERENCE_TIME start;
  REFERENCE_TIME stop;
  LONG length;
};

class SampleRecorder final : public SystemRenderer {
 public:
  static ComPtr<IBaseFilter> Create(SampleRecorder** recorder);
  std::vector<RecordedTimes> Samples();

 private:
  SampleRecorder();
  HRESULT CheckType(const AM_MEDIA_TYPE&) override { return S_OK; }
  HRESULT Render(Pin& pin, DWORD stream, IMediaSample* sample) override;

  std::mutex lock_;
  std::vector<RecordedTimes> samples_;
};

}  // namespace lvtest
