#pragma once
// A stand-in of the filters whose figures the engine collects: the multiplexer statistics on its
// pin "stream", the frame-rate controller's and the H.264 encoder's on the filter. Each getter
// answers the filter's base number plus the getter's place in its interface (doubles add a
// half), so a test can tell which getter filled which field.
#include <memory>

#include "media/encoders/IH264Compressor.h"
#include "media/framework/BaseFilter.h"
#include "media/framework/IFpsController.h"

namespace lvtest {

class FiguresFilter final : public ryxcommon::DS::BaseFilter,
                            public ryxds::IFpsController,
                            public ryxds::IH264Compressor {
 public:
  static ComPtr<FiguresFilter> Create(int32_t base);

  FiguresFilter(IUnknown* outer, LONG* objectCounter, int32_t base);
  ~FiguresFilter() override;

  LV_DELEGATING_UNKNOWN

  int GetPinCount() override { return 1; }
  ryxcommon::DS::BasePin* GetPin(int index) override;

  // IFpsController
  HRESULT GetInputRate(double* rate) override { return Give(rate, 1); }
  HRESULT GetAverageInputRate(double* rate) override { return Give(rate, 2); }
  HRESULT GetDroppedLastSecond(double* count) override { return Give(count, 3); }
  HRESULT GetDroppedTotal(double* count) override { return Give(count, 4); }
  HRESULT SetPassByReference(LONG) override { return E_NOTIMPL; }
  HRESULT SetLogName(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT SetFirstSampleSink(quenmark::functor::FunctorImpl*) override { return E_NOTIMPL; }

  // IH264Compressor: only the statistics and the run-time changes the engine makes.
  HRESULT set_NumberOfStreams(LONG) override { return E_NOTIMPL; }
  HRESULT set_TargetBitRates(LONG, const LONG*) override { return E_NOTIMPL; }
  HRESULT get_TargetBitRate(LONG, LONG* kbps) override;
  HRESULT set_RuntimeBitRate(LONG, const LONG* kbps, LONG) override;
  HRESULT set_FrameRates(LONG, const double*) override { return E_NOTIMPL; }
  HRESULT get_FrameRate(LONG, double*) override { return E_NOTIMPL; }
  HRESULT set_OutgoingFrameRatePercent(LONG, LONG percent) override;
  HRESULT set_OutputVideoSizes(LONG, const ryxds::H264VideoSize*) override { return E_NOTIMPL; }
  HRESULT set_KeyFrameIntervals(LONG, const LONG*) override { return E_NOTIMPL; }
  HRESULT get_KeyFrameInterval(LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT set_Profiles(LONG, const LONG*) override { return E_NOTIMPL; }
  HRESULT get_Profile(LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT set_Levels(LONG, const LONG*) override { return E_NOTIMPL; }
  HRESULT get_Level(LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT set_PreviewStream(LONG) override { return E_NOTIMPL; }
  HRESULT get_DecoderConfiguration(LONG, BYTE**, LONG*) override { return E_NOTIMPL; }
  HRESULT get_CurrentInputFrameRate(double*) override { return E_NOTIMPL; }
  HRESULT get_AverageInputFrameRate(double*) override { return E_NOTIMPL; }
  HRESULT get_DroppedFramesLastSecond(double* frames) override { return Give(frames, 5); }
  HRESULT get_DroppedFramesTotal(double* frames) override { return Give(frames, 6); }

  // What the run-time changes answer (S_OK unless the test says otherwise), and what they got.
  void SetChangeResult(HRESULT result) { m_changeResult = result; }
  LONG BitRate() const { return m_bitRate; }
  LONG FrameRatePercent() const { return m_percent; }

 protected:
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

 private:
  class StatsPin;
  HRESULT Give(double* value, int place) const;

  const int32_t m_base;
  std::unique_ptr<StatsPin> m_pin;
  HRESULT m_changeResult = S_OK;
  LONG m_bitRate = 0;
  LONG m_percent = 100;
};

}  // namespace lvtest
