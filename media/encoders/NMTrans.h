#pragma once
// The PCM/Nellymoser transcoder: mono 16-bit PCM in, one 64-byte Nellymoser packet per 256
// samples out, or the other way round; the first media type fixed decides the direction. A filter
// of the older family on the framework's filter and pin bases.
#include <memory>

#include "media/encoders/NMTransTypes.h"
#include "media/encoders/TranscoderOutpin.h"
#include "media/encoders/TranscoderFilter.h"

namespace RyxNMTrans {

class Filter;

class Inpin final : public RyxTranscoder::TranscoderInpin {
 public:
  class convert_base;
  class convert_pcm;
  class convert_nellymoser;

  explicit Inpin(Filter* filter);
  ~Inpin() override;

  HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
  HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override;
  HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  HRESULT Receive(IMediaSample* sample) override;

  // With the filter mutex held.
  void Fix(Kind kind, DWORD rate);
  void ResetConverter();

 private:
  // The kind a proposed type connects as, or Kind::kNone.
  Kind AcceptedKind(const AM_MEDIA_TYPE& type) const;

  Filter* const m_owner;
  std::unique_ptr<convert_base> m_converter;
};

class Outpin final : public RyxTranscoder::TranscoderOutpin {
 public:
  Outpin(Filter* filter, Inpin* input);

  HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override;
  HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;

  // IAMStreamConfig
  HRESULT SetFormat(AM_MEDIA_TYPE* type) override;
  HRESULT GetNumberOfCapabilities(int* count, int* size) override;
  HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) override;

  // With the filter mutex held.
  void Fix(Kind kind, DWORD rate);

 protected:
  HRESULT ProposeMediaType(const AM_MEDIA_TYPE* requested, ryxcommon::DS::MediaType* proposal) override;

 private:
  Inpin* const m_nmInput;
};

class Filter final : public RyxTranscoder::TranscoderFilter {
 public:
  static HRESULT CreateInstance(LONG* objectCounter, IUnknown* outer, REFIID riid, void** ppv);

  Filter(IUnknown* outer, LONG* objectCounter);


 protected:
  HRESULT StartStreaming() override;

 private:
  friend class Inpin;
  friend class Outpin;

  Inpin m_input{this};
  Outpin m_output{this, &m_input};
};

}  // namespace RyxNMTrans
