#pragma once
// The video processing filters that deliver one transformed output sample per input sample on
// the upstream streaming thread.
#include "media/filters/VideoProcessingFilter.h"

namespace ryxds {

class VideoTransformFilter : public VideoProcessingFilter {
 public:
  // One transformed sample goes downstream.
  HRESULT ReceiveSample(IMediaSample* sample) override;

 protected:
  // How an output sample is stamped, besides the input's times.
  struct SampleRules {
    bool convertsEmptySamples;  // a sample without data still gives an output sample
    bool lengthFromNewType;     // the length follows a media type carried by the output sample
    bool passesFlags;           // preroll and sync point from the input, else off and on
  };

  VideoTransformFilter(IUnknown* outer, LONG* objectCounter, REFCLSID classId, REFCLSID propertyPage,
                       SampleRules rules, ULONG persistedSize, std::function<void(BYTE*)> store,
                       std::function<void(const BYTE*)> restore);

  // Fills the output buffer from the input sample, with the filter mutex held.
  virtual HRESULT Convert(IMediaSample* in, IMediaSample* out) = 0;

 private:
  HRESULT Transform(IMediaSample* in, IMediaSample* out);

  const SampleRules m_rules;
};

}  // namespace ryxds
