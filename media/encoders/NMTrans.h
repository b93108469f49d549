#pragma once
// The PCM/Nellymoser transcoder: mono 16-bit PCM in, one 64-byte Nellymoser packet per 256
// samples out, or the other way round; the first media type fixed decides the direction. A filter
// of the older family on the framework's filter and pin bases.
#include <memory>

#include "media/encoders/NMTransTypes.h"
#include "media/framework/BaseFilter.h"
#include "media/framework/InputPin.h"
#include "media/framework/OutputPin.h"
#include "platform/dshow/ConfigInterfaces.h"

namespace RyxNMTrans {

class Filter;

class Inpin final : public ryxcommon::DS::InputPin, public ISpecifyPropertyPages {
 public:
  class convert_base;
  class convert_pcm;
  class convert_nellymoser;

  explicit Inpin(Filter* filter);
  ~Inpin() override;

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return BasePin::AddRef(); }
  ULONG Release() override { return BasePin::Release(); }

  HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
  HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override;
  HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  HRESULT Disconnect() override;
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT GetPages(CAUUID* pages) override;
  void RebuildMediaTypes() override;

  // With the filter mutex held.
  const ryxcommon::DS::MediaType& FixedType() const { return m_fixed; }
  void Fix(Kind kind, DWORD rate);
  void Unfix();
  void ResetConverter();

 private:
  // The kind a proposed type connects as, or Kind::kNone.
  Kind AcceptedKind(const AM_MEDIA_TYPE& type) const;

  Filter* const m_owner;
  ryxcommon::DS::MediaType m_fixed;  // the connection type, also while fixed by the output
  std::unique_ptr<convert_base> m_converter;
};

class Outpin final : public ryxcommon::DS::OutputPin, public ISpecifyPropertyPages, public IAMStreamConfig {
 public:
  Outpin(Filter* filter, Inpin* input);

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return BasePin::AddRef(); }
  ULONG Release() override { return BasePin::Release(); }

  HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
  HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override;
  HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
  HRESULT Disconnect() override;
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT GetPages(CAUUID* pages) override;
  void RebuildMediaTypes() override;

  // IAMStreamConfig
  HRESULT SetFormat(AM_MEDIA_TYPE* type) override;
  HRESULT GetFormat(AM_MEDIA_TYPE** type) override;
  HRESULT GetNumberOfCapabilities(int* count, int* size) override;
  HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) override;

  // With the filter mutex held.
  bool FormatSet() const { return m_formatSet; }
  const ryxcommon::DS::MediaType& FixedType() const { return m_fixed; }
  void Fix(Kind kind, DWORD rate);
  // Neither pin connected and no format set: both types cleared, names "Input" and "Output".
  void ResetWhenIdle();

 protected:
  bool ReadyToConnect() override { return true; }
  HRESULT ProposeMediaType(const AM_MEDIA_TYPE* requested, ryxcommon::DS::MediaType* proposal) override;
  void DecideAllocatorProperties(ALLOCATOR_PROPERTIES& properties) override;

 private:
  Filter* const m_owner;
  Inpin* const m_inputPin;
  ryxcommon::DS::MediaType m_fixed;
  bool m_formatSet = false;
};

class Filter final : public ryxcommon::DS::BaseFilter {
 public:
  static HRESULT CreateInstance(LONG* objectCounter, IUnknown* outer, REFIID riid, void** ppv);

  Filter(IUnknown* outer, LONG* objectCounter);

  int GetPinCount() override { return 2; }
  ryxcommon::DS::BasePin* GetPin(int index) override;
  bool OlderFamily() const override { return true; }

 protected:
  HRESULT StartStreaming() override;

 private:
  friend class Inpin;
  friend class Outpin;

  Inpin m_input{this};
  Outpin m_output{this, &m_input};
};

}  // namespace RyxNMTrans
