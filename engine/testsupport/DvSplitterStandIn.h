#pragma once
// The tests' DV Splitter: one input of interleaved PAL DV frames ("Input"), a video output of the
// frames as dvsd video ("DVVidOut0") and an audio output of their 16-bit stereo PCM
// ("AudOut00") at the rate the input's DV format block names. Each frame's audio is read out of
// its audio blocks and delivered with the frame's times; a frame that is no DV frame is dropped.
// Both outputs deliver on the receiving thread.
#include "media/framework/BaseFilter.h"
#include "media/framework/InputPin.h"
#include "media/framework/OutputPin.h"

namespace lvtest {

class DvSplitterStandIn final : public ryxcommon::DS::BaseFilter {
 public:
  static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv);

  DvSplitterStandIn(IUnknown* outer, LONG* objectCounter);

  int GetPinCount() override { return 3; }
  ryxcommon::DS::BasePin* GetPin(int index) override;

 private:
  class Input final : public ryxcommon::DS::InputPin {
   public:
    explicit Input(DvSplitterStandIn* filter);
    HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
    // The outputs offer their types once the input is connected.
    HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

   private:
    DvSplitterStandIn* const m_owner;
  };

  class Output final : public ryxcommon::DS::OutputPin {
   public:
    Output(DvSplitterStandIn* filter, LPCWSTR id, bool video);
    HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
    void RebuildMediaTypes() override;
    // Copies the bytes into a buffer of the pin's allocator and delivers it with the times.
    HRESULT DeliverCopy(const BYTE* bytes, LONG length, REFERENCE_TIME start, REFERENCE_TIME stop);

   protected:
    HRESULT ProposeMediaType(const AM_MEDIA_TYPE* requested, ryxcommon::DS::MediaType* proposal) override;
    void DecideAllocatorProperties(ALLOCATOR_PROPERTIES& properties) override;

   private:
    // The type this pin offers for the input's connection type.
    ryxcommon::DS::MediaType OfferedType() const;

    DvSplitterStandIn* const m_owner;
    const bool m_video;
  };

  template <class Call>
  HRESULT ForEachConnectedOutput(Call call);

  Input m_input{this};
  Output m_videoOutput{this, u"DVVidOut0", true};
  Output m_audioOutput{this, u"AudOut00", false};
};

}  // namespace lvtest
