/*
 * Answers each statistic with a base number plus the statistic's own place, so a test can tell
 * from a value which getter it was read through. The figures of the multiplexer come from the
 * filter's single pin, those of the encoder from the filter itself. Bit rate and frame rate
 * percentage are stored values instead, and their setters change them only while m_changeResult is
 * a success code.
 */
#include "engine/testsupport/FiguresFilter.h"

#include "flvmuxlib/FlvMuxInterfaces.h"
#include "media/framework/InputPin.h"
#include "media/framework/testsupport/CreateTestFilter.h"

namespace lvtest {

namespace {
constexpr CLSID kClassId = GuidFromText("{7E3A1C52-9D4B-4F10-8C2E-5A6B7C8D9E01}");
}  // namespace

// A pin to be queried, not connected: it refuses every media type, and its figures do not depend
// on any samples.
class FiguresFilter::StatsPin final : public ryxcommon::DS::InputPin, public RyxFlvSDK::IFlvMuxStats {
 public:
  StatsPin(FiguresFilter* filter, int32_t base) : InputPin(filter, u"stream"), m_base(base) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    // The base class does not know this interface, so it is answered before the query is passed
    // on.
    if (riid == uuidof<RyxFlvSDK::IFlvMuxStats>()) return GetInterface(static_cast<RyxFlvSDK::IFlvMuxStats*>(this), ppv);
    return InputPin::QueryInterface(riid, ppv);
  }
  // Both bases bring in IUnknown; these overrides send the calls from either side to the input
  // pin's reference counting.
  ULONG AddRef() override { return InputPin::AddRef(); }
  ULONG Release() override { return InputPin::Release(); }
  HRESULT CheckMediaType(const AM_MEDIA_TYPE*) override { return VFW_E_TYPE_NOT_ACCEPTED; }
  HRESULT Receive(IMediaSample*) override { return S_OK; }

  // The places run from 1 to 16 without a repeat: base 100 gives 101 here and 116 for the stream
  // time. Bases at least 16 apart keep the whole-number figures of two pins distinct.
  HRESULT GetAudioBitrate(int32_t* v) override { return Give(v, 1); }
  HRESULT GetAudioAverageBitrate(int32_t* v) override { return Give(v, 2); }
  HRESULT GetReserved1(int32_t* v) override { return Give(v, 3); }
  HRESULT GetReserved2(int32_t* v) override { return Give(v, 4); }
  HRESULT GetAudioTime(int32_t* v) override { return Give(v, 5); }
  HRESULT GetVideoBitrate(int32_t* v) override { return Give(v, 6); }
  HRESULT GetVideoAverageBitrate(int32_t* v) override { return Give(v, 7); }
  HRESULT GetVideoFrameRate(double* v) override { return Give(v, 8); }
  HRESULT GetVideoAverageFrameRate(double* v) override { return Give(v, 9); }
  HRESULT GetDroppedFramesPerSecond(int32_t* v) override { return Give(v, 10); }
  HRESULT GetDroppedFrames(int32_t* v) override { return Give(v, 11); }
  HRESULT GetVideoFrames(int32_t* v) override { return Give(v, 12); }
  HRESULT GetVideoTime(int32_t* v) override { return Give(v, 13); }
  HRESULT GetTotalBitrate(int32_t* v) override { return Give(v, 14); }
  HRESULT GetTotalAverageBitrate(int32_t* v) override { return Give(v, 15); }
  HRESULT GetStreamTime(int32_t* v) override { return Give(v, 16); }

 private:
  HRESULT Give(int32_t* value, int place) const {
    *value = m_base + place;
    return S_OK;
  }
  HRESULT Give(double* value, int place) const {
    *value = m_base + place + 0.5;
    return S_OK;
  }
  const int32_t m_base;
};

ComPtr<FiguresFilter> FiguresFilter::Create(int32_t base) { return CreateTestFilter<FiguresFilter>(nullptr, base); }

FiguresFilter::FiguresFilter(IUnknown* outer, LONG* objectCounter, int32_t base)
    : BaseFilter(outer, objectCounter, kClassId), m_base(base), m_pin(std::make_unique<StatsPin>(this, base)) {}

// Defined here because the unique_ptr needs the complete StatsPin to delete it.
FiguresFilter::~FiguresFilter() = default;

ryxcommon::DS::BasePin* FiguresFilter::GetPin(int index) { return index == 0 ? m_pin.get() : nullptr; }

HRESULT FiguresFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IFpsController) return GetInterface(static_cast<ryxds::IFpsController*>(this), ppv);
  if (riid == uuidof<ryxds::IH264Compressor>()) return GetInterface(static_cast<ryxds::IH264Compressor*>(this), ppv);
  return BaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

// The same rule as the pin's, counted from the same base.
HRESULT FiguresFilter::Give(double* value, int place) const {
  *value = m_base + place + 0.5;
  return S_OK;
}

HRESULT FiguresFilter::get_TargetBitRate(LONG, LONG* kbps) {
  *kbps = m_bitRate;
  return S_OK;
}

HRESULT FiguresFilter::set_RuntimeBitRate(LONG, const LONG* kbps, LONG) {
  // A refused change leaves the old rate in place, so get_TargetBitRate goes on answering it. The
  // other arguments have no effect.
  if (SUCCEEDED(m_changeResult)) m_bitRate = *kbps;
  return m_changeResult;
}

HRESULT FiguresFilter::set_OutgoingFrameRatePercent(LONG, LONG percent) {
  // The percentage follows the same rule: it is kept only if the change is reported as a success.
  if (SUCCEEDED(m_changeResult)) m_percent = percent;
  return m_changeResult;
}

}  // namespace lvtest
