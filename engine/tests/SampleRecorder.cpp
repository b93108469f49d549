/*
 * Keeps the times and length of each rendered sample in a list behind a lock, so a test can take a
 * copy while another thread is still delivering.
 */
#include "engine/tests/SampleRecorder.h"

namespace lvtest {

namespace {
constexpr CLSID kClassId = GuidFromText("{0C7A2E51-6B3D-4F18-9E2A-5D41C8B7F302}");
}  // namespace

// The pointer put in recorder holds no reference of its own, so it lasts only while the filter
// does.
ComPtr<IBaseFilter> SampleRecorder::Create(SampleRecorder** recorder) {
  auto* made = new SampleRecorder();
  *recorder = made;
  ComPtr<IBaseFilter> filter;
  filter.Attach(made);
  return filter;
}

SampleRecorder::SampleRecorder() : SystemRenderer(nullptr, kClassId) { AddPin<Pin>(*this, u"Input", 0); }

std::vector<RecordedTimes> SampleRecorder::Samples() {
  std::lock_guard guard(lock_);
  return samples_;
}

HRESULT SampleRecorder::Render(Pin&, DWORD, IMediaSample* sample) {
  REFERENCE_TIME start = 0, stop = 0;
  sample->GetTime(&start, &stop);
  std::lock_guard guard(lock_);
  samples_.push_back({start, stop, sample->GetActualDataLength()});
  return S_OK;
}

}  // namespace lvtest
