#pragma once
// The tests' DV Video Decoder: dvsd video in ("XForm In"), a YUY2 picture out ("XForm Out") for
// every frame, with the frame's times, at the resolution IIPDVDec chooses (full, half, quarter or
// one pixel per 8x8 block of a PAL frame). The picture is a flat grey: the stand-in decodes no
// DV data.
#include "media/framework/BaseFilter.h"
#include "media/framework/InputPin.h"
#include "media/framework/OutputPin.h"
#include "platform/dshow/DvInterfaces.h"

namespace lvtest {

class DvDecoderStandIn final : public ryxcommon::DS::BaseFilter, public IIPDVDec {
 public:
  static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv);

  DvDecoderStandIn(IUnknown* outer, LONG* objectCounter);
  LV_DELEGATING_UNKNOWN

  int GetPinCount() override { return 2; }
  ryxcommon::DS::BasePin* GetPin(int index) override;

  // IIPDVDec: the resolution, while the output is unconnected.
  HRESULT get_IPDisplay(int* displayPix) override;
  HRESULT put_IPDisplay(int displayPix) override;

 protected:
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

 private:
  class Input final : public ryxcommon::DS::InputPin {
   public:
    explicit Input(DvDecoderStandIn* filter);
    HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
    HRESULT Receive(IMediaSample* sample) override;

   private:
    DvDecoderStandIn* const m_owner;
  };

  class Output final : public ryxcommon::DS::OutputPin {
   public:
    explicit Output(DvDecoderStandIn* filter);
    HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
    void RebuildMediaTypes() override;

   protected:
    HRESULT ProposeMediaType(const AM_MEDIA_TYPE* requested, ryxcommon::DS::MediaType* proposal) override;

   private:
    DvDecoderStandIn* const m_owner;
  };

  // The picture of the chosen resolution.
  ryxcommon::DS::MediaType PictureType() const;

  int m_resolution = DVRESOLUTION_FULL;
  Input m_input{this};
  Output m_output{this};
};

}  // namespace lvtest
