#pragma once
// The deinterlace filter: every frame blended vertically (each row with its two neighbours) into
// a picture of the same size, so the comb of two interlaced fields softens.
#include "media/filters/FrameOutputPin.h"
#include "media/filters/IDeinterlace.h"
#include "media/filters/VideoTransformFilter.h"

namespace ryxds {

class FilterDeinterlace;

class PinInputDeinterlace final : public FrameInputPin {
 public:
  explicit PinInputDeinterlace(FilterDeinterlace* filter);
};

class PinOutputDeinterlace final : public FrameOutputPin {
 public:
  PinOutputDeinterlace(FilterDeinterlace* filter, PinInputDeinterlace* input);

 protected:
  // Without a proposal, the input's connection type.
  HRESULT ProposeMediaType(const AM_MEDIA_TYPE* requested, ryxcommon::DS::MediaType* proposal) override;
  bool AcceptsOutputType(const AM_MEDIA_TYPE& type) override;

 private:
  // Both types acceptable, the same subtype and size, and an even height.
  bool CheckDeinterlaceOutputType(const AM_MEDIA_TYPE& input, const AM_MEDIA_TYPE& output);
};

class FilterDeinterlace final : public VideoTransformFilter, public IDeinterlace {
 public:
  static constexpr ULONG kPersistedSize = 4;

  static HRESULT CreateInstance(LONG* objectCounter, IUnknown* outer, REFIID riid, void** ppv);

  FilterDeinterlace(IUnknown* outer, LONG* objectCounter);

  LV_DELEGATING_UNKNOWN

  HRESULT GetDeinterlaceMode(int* mode) override;
  HRESULT SetDeinterlaceMode(int mode) override;

 protected:
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  ryxcommon::DS::InputPin& Input() override { return m_input; }
  VideoOutputPin& Output() override { return m_output; }
  HRESULT Convert(IMediaSample* in, IMediaSample* out) override;

 private:
  int m_mode = 0;
  PinInputDeinterlace m_input{this};
  PinOutputDeinterlace m_output{this, &m_input};
};

}  // namespace ryxds
