#pragma once
// A capture card for tests that delivers both media from one filter: the test pattern on its
// "Capture" pin and a second capture pin "Audio" of 44.1 kHz stereo 16-bit PCM, which connects
// and is configured like a sound device's but stays silent.
#include "media/capture/TestPatternSource.h"
#include "platform/dshow/ConfigInterfaces.h"

namespace lvtest {

class CaptureCardStandIn final : public TestPatternSource {
 public:
  static HRESULT CreateInstance(REFIID riid, void** ppv);

  CaptureCardStandIn(IUnknown* outer, LONG* objectCounter);

  int GetPinCount() override { return 2; }
  ryxcommon::DS::BasePin* GetPin(int index) override;

 private:
  class AudioPin final : public ryxcommon::DS::OutputPin,
                         public IAMStreamConfig,
                         public IKsPropertySet,
                         public IAMBufferNegotiation {
   public:
    explicit AudioPin(CaptureCardStandIn* card);
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return BasePin::AddRef(); }
    ULONG Release() override { return BasePin::Release(); }

    HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
    void RebuildMediaTypes() override;

    // IAMStreamConfig over the one format.
    HRESULT SetFormat(AM_MEDIA_TYPE* type) override;
    HRESULT GetFormat(AM_MEDIA_TYPE** type) override;
    HRESULT GetNumberOfCapabilities(int* count, int* size) override;
    HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) override;
    // IKsPropertySet: the capture category, read-only.
    HRESULT Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) override { return E_NOTIMPL; }
    HRESULT Get(REFGUID propSet, DWORD id, LPVOID instanceData, DWORD instanceLength, LPVOID propertyData,
                DWORD dataLength, DWORD* returned) override;
    HRESULT QuerySupported(REFGUID propSet, DWORD id, DWORD* typeSupport) override;
    // IAMBufferNegotiation: suggestions are taken and change nothing.
    HRESULT SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES*) override { return S_OK; }
    HRESULT GetAllocatorProperties(ALLOCATOR_PROPERTIES* properties) override;

   protected:
    bool ReadyToConnect() override { return true; }
    HRESULT ProposeMediaType(const AM_MEDIA_TYPE* requested, ryxcommon::DS::MediaType* proposal) override;
  };

  AudioPin m_audio{this};
};

}  // namespace lvtest
