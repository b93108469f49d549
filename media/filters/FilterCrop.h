#pragma once
// The crop filter: every frame less four margins, for RGB, packed 4:2:2, planar 4:2:0 and YVU9
// pictures. The margins are set before the output connects; margins that leave no picture of
// the input's size refuse the output connection.
#include "media/filters/FrameOutputPin.h"
#include "media/filters/ICrop.h"
#include "media/filters/VideoTransformFilter.h"

namespace ryxds {

class FilterCrop;

class PinInputCrop final : public FrameInputPin {
 public:
  explicit PinInputCrop(FilterCrop* filter);
};

class PinOutputCrop final : public FrameOutputPin {
 public:
  PinOutputCrop(FilterCrop* filter, PinInputCrop* input);

 protected:
  // Without a proposal, the input's subtype at the cropped size.
  HRESULT ProposeMediaType(const AM_MEDIA_TYPE* requested, ryxcommon::DS::MediaType* proposal) override;
  bool AcceptsOutputType(const AM_MEDIA_TYPE& type) override;

 private:
  FilterCrop* const m_owner;
};

class FilterCrop final : public VideoTransformFilter, public ICrop {
 public:
  static constexpr ULONG kPersistedSize = 16;

  static HRESULT CreateInstance(LONG* objectCounter, IUnknown* outer, REFIID riid, void** ppv);

  FilterCrop(IUnknown* outer, LONG* objectCounter);

  LV_DELEGATING_UNKNOWN

  HRESULT GetCrop(RECT* margins) override;
  HRESULT SetCrop(int left, int top, int right, int bottom) override;

  // With the filter mutex held: the margins suit the input type's subtype class.
  bool CheckCropOutputType(const AM_MEDIA_TYPE& input, const AM_MEDIA_TYPE& output);
  // With the filter mutex held: no margin is negative and a picture is left of the input.
  bool MarginsLeavePicture(const AM_MEDIA_TYPE& input) const;
  const RECT& Margins() const { return m_margins; }

 protected:
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  ryxcommon::DS::InputPin& Input() override { return m_input; }
  VideoOutputPin& Output() override { return m_output; }
  HRESULT Convert(IMediaSample* in, IMediaSample* out) override;

 private:
  RECT m_margins{0, 0, 0, 0};
  PinInputCrop m_input{this};
  PinOutputCrop m_output{this, &m_input};
};

}  // namespace ryxds
