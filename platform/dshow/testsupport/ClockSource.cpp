/*
 * Implements a live video source for tests: one output pin and a thread that pushes small RGB32
 * frames stamped with the graph's clock. Pause commits the sample pool, Run starts the thread, and
 * Stop joins it before decommitting the pool. Push takes the clock, transport and start time once
 * at its beginning, then loops until running_ is cleared. Each frame is filled with its counter
 * value, so a receiver can tell frames apart.
 */
#include "platform/dshow/testsupport/ClockSource.h"

#include <chrono>
#include <cstring>

#include "platform/dshow/Guids.h"

namespace lvtest {

namespace {
constexpr CLSID kClassId = GuidFromText("{171077FA-A53A-4A8A-8231-02C2DB644213}");
}

// The single output pin. It owns the format it proposes and the pool its samples come from, and it
// reveals its category through IKsPropertySet.
class ClockSource::Output final : public SystemOutputPin, public IKsPropertySet {
 public:
  Output(SystemFilter& filter, const GUID& category)
      : SystemOutputPin(filter, u"Capture"), category_(category) {
    type_.majortype = MEDIATYPE_Video;
    type_.subtype = MEDIASUBTYPE_RGB32;
    type_.bFixedSizeSamples = TRUE;
    type_.lSampleSize = kWidth * kHeight * 4;
    type_.formattype = FORMAT_VideoInfo;
    type_.cbFormat = sizeof(format_);
    // Points into this object, so the block must not be freed as a media type's own allocation.
    type_.pbFormat = reinterpret_cast<BYTE*>(&format_);
    // Declares 40 ms per frame. The real pace comes from intervalMs_, which is independent of this
    // value.
    format_.AvgTimePerFrame = 400000;
    format_.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, kHeight, 1, 32, BI_RGB, kWidth * kHeight * 4, 0, 0, 0, 0};
  }
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv && riid == IID_IKsPropertySet) return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
    return SystemOutputPin::QueryInterface(riid, ppv);
  }
  // Both bases declare the reference counting methods; forwarding them keeps one count for the
  // pin, whichever interface is used.
  ULONG AddRef() override { return SystemOutputPin::AddRef(); }
  ULONG Release() override { return SystemOutputPin::Release(); }

  HRESULT Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) override { return E_NOTIMPL; }
  HRESULT Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD length, DWORD* returned) override {
    if (set != AMPROPSETID_Pin || id != AMPROPERTY_PIN_CATEGORY) return E_NOTIMPL;
    if (!data || length < sizeof(GUID)) return E_POINTER;
    std::memcpy(data, &category_, sizeof(GUID));
    if (returned) *returned = sizeof(GUID);
    return S_OK;
  }
  HRESULT QuerySupported(REFGUID set, DWORD id, DWORD* support) override {
    if (set != AMPROPSETID_Pin || id != AMPROPERTY_PIN_CATEGORY) return E_NOTIMPL;
    if (support) *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
  }

  SamplePool& Pool() { return *pool_; }

 protected:
  HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override {
    return type.majortype == MEDIATYPE_Video && type.subtype == MEDIASUBTYPE_RGB32 ? S_OK : S_FALSE;
  }
  std::vector<const AM_MEDIA_TYPE*> ProposedTypes() override { return {&type_}; }
  HRESULT DecideAllocator(IMemInputPin* transport) override {
    // Four buffers of one frame each, with no special alignment or prefix. The pin imposes its own
    // pool on the receiver; the memory is committed later, in Pause.
    ALLOCATOR_PROPERTIES request{4, kWidth * kHeight * 4, 1, 0}, actual{};
    HRESULT hr = pool_->SetProperties(&request, &actual);
    if (SUCCEEDED(hr)) hr = transport->NotifyAllocator(pool_.get(), FALSE);
    return hr;
  }

 private:
  const GUID category_;
  VIDEOINFOHEADER format_{};
  AM_MEDIA_TYPE type_{};
  const ComPtr<SamplePool> pool_ = SamplePool::Create();
};

ComPtr<ClockSource> ClockSource::Create(const GUID& category, DWORD intervalMs) {
  ComPtr<ClockSource> source;
  source.Attach(new ClockSource(nullptr, category, intervalMs));
  return source;
}

ClockSource::ClockSource(IUnknown* outer, const GUID& category, DWORD intervalMs)
    : SystemFilter(outer, kClassId), intervalMs_(intervalMs) {
  output_ = AddPin<Output>(category);
}

// Destroying a std::thread that is still joinable would terminate the process.
ClockSource::~ClockSource() { StopThread(); }

// Does nothing when no thread exists. Otherwise it may wait for the current frame and the sleep
// after it.
void ClockSource::StopThread() {
  running_ = false;
  if (thread_.joinable()) thread_.join();
}

HRESULT ClockSource::Stop() {
  StopThread();
  output_->Pool().Decommit();
  return SystemFilter::Stop();
}

HRESULT ClockSource::Pause() {
  // Frames flow only while running, so pausing ends the thread too and Run starts a new one.
  StopThread();
  if (output_->IsConnected()) output_->Pool().Commit();
  return SystemFilter::Pause();
}

HRESULT ClockSource::Run(REFERENCE_TIME start) {
  // A direct Run from stopped must pass through Pause, which commits the pool that Push draws
  // from.
  if (CurrentState() == State_Stopped) Pause();
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    start_ = start;
  }
  const HRESULT hr = SystemFilter::Run(start);
  if (output_->IsConnected() && !thread_.joinable()) {
    // Set before the thread starts, or its loop could see false and end at once.
    running_ = true;
    thread_ = std::thread([this] { Push(); });
  }
  return hr;
}

HRESULT ClockSource::GetState(DWORD milliseconds, FILTER_STATE* state) {
  const HRESULT hr = SystemFilter::GetState(milliseconds, state);
  // Tells the graph that a paused live source delivers no data, so it need not wait for a first
  // frame.
  return SUCCEEDED(hr) && *state == State_Paused ? VFW_S_CANT_CUE : hr;
}

void ClockSource::Push() {
  ComPtr<IReferenceClock> clock;
  GetSyncSource(&clock.p());
  ComPtr<IMemInputPin> transport;
  REFERENCE_TIME start;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    transport = output_->Transport();
    start = start_;
  }
  while (running_) {
    ComPtr<IMediaSample> sample;
    if (SUCCEEDED(output_->Pool().GetBuffer(&sample.p(), nullptr, nullptr, 0))) {
      REFERENCE_TIME now = 0;
      if (clock) clock->GetTime(&now);
      // Sample times count from the start of the run: clock 5000000 and start 4000000 give
      // 1000000, or 100 ms. The end lies 1 ms later.
      REFERENCE_TIME begin = now - start, end = begin + 10000;
      sample->SetTime(&begin, &end);
      BYTE* data = nullptr;
      sample->GetPointer(&data);
      // The low eight bits of the counter fill the whole frame, so frame 257 holds ones.
      std::memset(data, next_ & 0xFF, static_cast<std::size_t>(sample->GetSize()));
      sample->SetActualDataLength(sample->GetSize());
      // Only S_OK counts as delivered, but the counter below advances regardless, so a refused
      // frame leaves a gap in the fill values.
      if (transport->Receive(sample) == S_OK) ++delivered_;
      ++next_;
    }
    // Gives the buffer back before sleeping, instead of holding one of the four through the
    // interval.
    sample.Reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs_));
  }
}

}  // namespace lvtest
