#pragma once
// The H.264 encoder filter's settings interface: per-stream lists (indexed by stream number,
// at most ten streams), the run-time bit-rate and frame-rate changes, the preview stream, the
// decoder configuration of a stream and the input statistics. Methods in table order.
#include "platform/com/Guid.h"
#include "platform/com/Unknown.h"
#include "platform/win32/Types.h"

namespace ryxds {

struct H264VideoSize {
  LONG width;
  LONG height;
};

struct IH264Compressor : public IUnknown {
  virtual HRESULT set_NumberOfStreams(LONG count) = 0;
  virtual HRESULT set_TargetBitRates(LONG count, const LONG* kbps) = 0;
  virtual HRESULT get_TargetBitRate(LONG stream, LONG* kbps) = 0;
  // Stream 0's bit rate; the encoders reopen at the next input frame.
  virtual HRESULT set_RuntimeBitRate(LONG reserved, const LONG* kbps, LONG reserved2) = 0;
  virtual HRESULT set_FrameRates(LONG count, const double* rates) = 0;
  virtual HRESULT get_FrameRate(LONG stream, double* rate) = 0;
  virtual HRESULT set_OutgoingFrameRatePercent(LONG reserved, LONG percent) = 0;
  virtual HRESULT set_OutputVideoSizes(LONG count, const H264VideoSize* sizes) = 0;
  virtual HRESULT set_KeyFrameIntervals(LONG count, const LONG* frames) = 0;
  virtual HRESULT get_KeyFrameInterval(LONG stream, LONG* frames) = 0;
  // 0 Baseline, 1 Main.
  virtual HRESULT set_Profiles(LONG count, const LONG* profiles) = 0;
  virtual HRESULT get_Profile(LONG stream, LONG* profile) = 0;
  // Level x 10 (16 for 1b).
  virtual HRESULT set_Levels(LONG count, const LONG* levels) = 0;
  virtual HRESULT get_Level(LONG stream, LONG* level) = 0;
  virtual HRESULT set_PreviewStream(LONG stream) = 0;
  // The AVC decoder configuration record of the stream's settings, allocated with malloc (the
  // caller frees it).
  virtual HRESULT get_DecoderConfiguration(LONG stream, BYTE** bytes, LONG* length) = 0;
  virtual HRESULT get_CurrentInputFrameRate(double* fps) = 0;
  virtual HRESULT get_AverageInputFrameRate(double* fps) = 0;
  virtual HRESULT get_DroppedFramesLastSecond(double* frames) = 0;
  virtual HRESULT get_DroppedFramesTotal(double* frames) = 0;

 protected:
  ~IH264Compressor() = default;
};

}  // namespace ryxds

LV_DECLARE_UUID(ryxds::IH264Compressor, "{0D4E08E2-45A2-11DC-8314-0800200C9A66}");
