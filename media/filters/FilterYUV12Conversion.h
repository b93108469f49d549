#pragma once
// The conversion filter: planar 4:2:0 frames (YV12, I420 or IYUV) to one of ten planar, packed
// or RGB layouts for the input preview, through the colour-conversion registry.
#include "media/filters/Yuv12FilterOf.h"

namespace ryxds {

class FilterYUV12Conversion;

class PinInputYUV12Conversion final : public Yuv12InputPin {
 public:
  explicit PinInputYUV12Conversion(FilterYUV12Conversion* filter);

 protected:
  // The preview's connection outlives a change of the input.
  bool DisconnectsOutput() const override { return false; }
};

class PinOutputYUV12Conversion final : public Yuv12OutputPin {
 public:
  PinOutputYUV12Conversion(FilterYUV12Conversion* filter, PinInputYUV12Conversion* input);

 protected:
  HRESULT ProposeMediaType(const AM_MEDIA_TYPE* requested, ryxcommon::DS::MediaType* proposal) override;
  // The shared agreement: the receiving pin's types first, then ours.
  HRESULT OfferMediaType(IPin* receivePin, const ryxcommon::DS::MediaType& proposal) override;

 private:
  bool m_proposed = false;  // during Connect: whether the caller gave a type
};

class FilterYUV12Conversion final : public Yuv12FilterOf<IYUV12Conversion> {
 public:
  static HRESULT CreateInstance(LONG* objectCounter, IUnknown* outer, REFIID riid, void** ppv);

  FilterYUV12Conversion(IUnknown* outer, LONG* objectCounter);

 protected:
  Yuv12InputPin& Input() override { return m_input; }
  Yuv12OutputPin& Output() override { return m_output; }
  // A frame without a converter, or one that does not fit its buffers, stays unconverted and is
  // reported on the debugger output; the transform still succeeds.
  HRESULT Convert(IMediaSample* in, IMediaSample* out) override;

 private:
  PinInputYUV12Conversion m_input{this};
  PinOutputYUV12Conversion m_output{this, &m_input};
};

}  // namespace ryxds
