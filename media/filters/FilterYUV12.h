#pragma once
// The YV12 filter: captured RGB24, RGB32, YUY2, UYVY or YVYU frames to the planar 4:2:0 layout
// of the encoders (YV12, I420 or IYUV), through the process-wide input kernels.
#include "media/filters/Yuv12FilterOf.h"

namespace ryxds {

class FilterYUV12;

class PinInputYUV12 final : public Yuv12InputPin {
 public:
  explicit PinInputYUV12(FilterYUV12* filter);
};

class PinOutputYUV12 final : public Yuv12OutputPin {
 public:
  PinOutputYUV12(FilterYUV12* filter, PinInputYUV12* input);

 protected:
  // Without a proposal: a full type of the output-subtype setting with the input's size.
  HRESULT ProposeMediaType(const AM_MEDIA_TYPE* requested, ryxcommon::DS::MediaType* proposal) override;
};

class FilterYUV12 final : public Yuv12FilterOf<IYUV12> {
 public:
  static HRESULT CreateInstance(LONG* objectCounter, IUnknown* outer, REFIID riid, void** ppv);

  FilterYUV12(IUnknown* outer, LONG* objectCounter);

 protected:
  Yuv12InputPin& Input() override { return m_input; }
  Yuv12OutputPin& Output() override { return m_output; }
  HRESULT Convert(IMediaSample* in, IMediaSample* out) override;

 private:
  PinInputYUV12 m_input{this};
  PinOutputYUV12 m_output{this, &m_input};
};

}  // namespace ryxds
