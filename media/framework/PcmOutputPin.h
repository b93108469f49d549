#pragma once
// The output pin of the older family's PCM filters: its type is the input's, or the one fixed
// through IAMStreamConfig::SetFormat before the input connects, which the input then offers
// upstream. Without either it connects first with a PCM type the caller gives.
#include "media/framework/OutputPin.h"
#include "media/framework/PcmInputPin.h"
#include "platform/dshow/ConfigInterfaces.h"

namespace ryxcommon::DS {

class PcmOutputPin : public OutputPin, public ISpecifyPropertyPages, public IAMStreamConfig {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return BasePin::AddRef(); }
  ULONG Release() override { return BasePin::Release(); }

  HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
  HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override;
  HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
  HRESULT Disconnect() override;
  // From the pin's format (the input's or the fixed one), also while unconnected.
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT GetPages(CAUUID* pages) override;
  void RebuildMediaTypes() override;

  // IAMStreamConfig
  HRESULT SetFormat(AM_MEDIA_TYPE* type) override;
  HRESULT GetFormat(AM_MEDIA_TYPE** type) override;
  HRESULT GetNumberOfCapabilities(int* count, int* size) override;
  HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) override;

  // With the filter mutex held.
  // The output's type becomes the input's, unless it is connected (or fixed, where that holds).
  void FollowInputFormat();
  bool FormatConfigured() const { return m_configured; }
  const MediaType& CurrentType() const { return m_current; }
  const WAVEFORMATEX* Format() const;
  // Neither pin connected, no format fixed: types cleared, names back to "Input" and "Output".
  void ResetWhenIdle();

 protected:
  // fixedFormatHolds: a fixed format stays when the input connects (else the input's type replaces it).
  PcmOutputPin(BaseFilter* filter, PcmInputPin* input, REFCLSID pageClassId, bool fixedFormatHolds);

  // What the filter adds to SetFormat's rule (16-bit-style PCM, tag 1, cbSize 0).
  virtual bool AcceptsFormat(const WAVEFORMATEX&) const { return true; }

  bool ReadyToConnect() override { return true; }
  HRESULT ProposeMediaType(const AM_MEDIA_TYPE* requested, MediaType* proposal) override;
  void DecideAllocatorProperties(ALLOCATOR_PROPERTIES& properties) override;

 private:
  PcmInputPin* const m_inputPin;
  const CLSID m_pageClassId;
  MediaType m_current;  // the output's type: the input's, or the fixed one
  const bool m_fixedFormatHolds;
  bool m_configured = false;
};

}  // namespace ryxcommon::DS
