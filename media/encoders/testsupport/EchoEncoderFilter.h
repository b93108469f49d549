#pragma once
// A small filter of the encoder pattern for tests of the pattern: every connected output, and the
// preview when it wants a sample, carries a copy of the input sample's bytes and times. Input,
// outputs and preview speak one uncompressed video type (YV12 or I420, VideoInfo, any size); the
// outputs and the preview take the input's size.
#include <atomic>

#include "media/encoders/EncoderFilter.h"

namespace lvtest {

class EchoEncoderFilter final : public ryxds::EncoderFilter {
 public:
  static constexpr CLSID kClassId = GuidFromText("{6A0C1E52-8F11-4B5C-9A1E-3D2B7C4E5F01}");

  EchoEncoderFilter(IUnknown* outer, LONG* objectCounter);

  std::vector<ryxcommon::DS::MediaType> InputMediaTypes() override;
  std::vector<ryxcommon::DS::MediaType> OutputMediaTypes() override;
  std::vector<ryxcommon::DS::MediaType> PreviewMediaTypes() override;
  bool AcceptsOutputType(int stream, const AM_MEDIA_TYPE& type, bool connecting) override;
  ryxcommon::DS::MediaType BuildOutputType(int stream) override;
  bool AcceptsPreviewType(const AM_MEDIA_TYPE& type, bool connecting) override;
  HRESULT ReceiveSample(IMediaSample* sample) override;

  // Preview samples made (handed over), and frames for which none was made because one waited.
  LONG PreviewsMade() const { return m_previewsMade; }
  LONG PreviewsSkipped() const { return m_previewsSkipped; }

 private:
  // A copy of `sample` from the allocator in use of `pin`; null when it gives no buffer.
  static ComPtr<IMediaSample> Copy(ryxcommon::DS::BasePin& pin, IMediaSample* sample);
  // Whether the type is the input's subtype at the input's size.
  bool MatchesInput(const AM_MEDIA_TYPE& type);

  std::atomic<LONG> m_previewsMade{0};
  std::atomic<LONG> m_previewsSkipped{0};
};

}  // namespace lvtest
