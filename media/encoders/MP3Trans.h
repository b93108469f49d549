#pragma once
// The PCM-to-MP3 transcoder: 16-bit PCM, mono or stereo, in; one MPEG Layer III frame per sample
// out, stamped from the input's times. A filter of the older family on the transcoder pins.
#include <mutex>

#include "media/encoders/MP3TransEncoding.h"
#include "media/encoders/TranscoderOutpin.h"
#include "media/encoders/TranscoderFilter.h"

namespace MP3Trans {

class Filter;

class Inpin final : public RyxTranscoder::TranscoderInpin {
 public:
  explicit Inpin(Filter* filter);

  HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
  HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override;
  HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  HRESULT Receive(IMediaSample* sample) override;

 private:
  Filter* const m_owner;
};

class Outpin final : public RyxTranscoder::TranscoderOutpin {
 public:
  Outpin(Filter* filter, Inpin* input);

  HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override;

  // IAMStreamConfig
  HRESULT SetFormat(AM_MEDIA_TYPE* type) override;
  HRESULT GetNumberOfCapabilities(int* count, int* size) override;
  HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) override;

 protected:
  HRESULT ProposeMediaType(const AM_MEDIA_TYPE* requested, ryxcommon::DS::MediaType* proposal) override;
};

class Filter final : public RyxTranscoder::TranscoderFilter {
 public:
  static HRESULT CreateInstance(LONG* objectCounter, IUnknown* outer, REFIID riid, void** ppv);

  Filter(IUnknown* outer, LONG* objectCounter);

  // Read while no sample arrives.
  const Encoding& EncodingState() const { return m_encoding; }

  // Leaving Running is how every stop starts, while the filters downstream still take samples:
  // the encoder's last frames go out then.
  HRESULT Pause() override;

 protected:
  HRESULT StartStreaming() override;
  void StopStreaming() override;

 private:
  friend class Inpin;
  friend class Outpin;

  Inpin m_input{this};
  Outpin m_output{this, &m_input};
  // The encoding and its deliveries run under a lock of their own, never under the filter
  // mutex: a multiplexer that gives a sample of ours back while it holds its own lock takes that
  // mutex through our allocator.
  std::mutex m_streamLock;
  bool m_streaming = false;
  Encoding m_encoding;
};

}  // namespace MP3Trans
