#pragma once
// The preview pin of the encoder filter pattern. It connects after the input with a negotiated
// type, takes at least three buffers, reports itself as a preview pin through IKsPropertySet, and
// delivers on a thread of its own from a one-sample slot: the filter hands a preview sample over
// only while the slot is empty, so a slow preview renderer never holds up the encoding.
#include <atomic>
#include <memory>

#include "media/framework/OutputPin.h"
#include "media/framework/SyncObject.h"
#include "platform/dshow/GraphInterfaces.h"

namespace ryxds {

class EncoderFilter;

class EncoderPreviewPin final : public ryxcommon::DS::OutputPin, public IKsPropertySet {
 public:
  explicit EncoderPreviewPin(EncoderFilter* filter);
  ~EncoderPreviewPin() override;

  // IUnknown: IUnknown, IPin, IMediaSeeking and IKsPropertySet.
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return BasePin::AddRef(); }
  ULONG Release() override { return BasePin::Release(); }

  HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
  // Starts the delivery thread on success.
  HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
  // Stops the delivery thread first.
  HRESULT Disconnect() override;
  HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override;

  // IKsPropertySet: the pin category, PIN_CATEGORY_PREVIEW, read only.
  HRESULT Set(REFGUID propSet, DWORD id, LPVOID instanceData, DWORD instanceLength, LPVOID propertyData,
              DWORD dataLength) override;
  HRESULT Get(REFGUID propSet, DWORD id, LPVOID instanceData, DWORD instanceLength, LPVOID propertyData,
              DWORD dataLength, DWORD* returned) override;
  HRESULT QuerySupported(REFGUID propSet, DWORD id, DWORD* typeSupport) override;

  // Whether a preview sample would be taken now: connected, delivering, and the slot empty. The
  // filter makes no preview frame otherwise.
  bool WantsSample();
  // Puts the sample in the empty slot (with a reference) and wakes the thread; false, and nothing
  // kept, when the slot is taken or nothing delivers.
  bool HandOver(IMediaSample* sample);

  void RebuildMediaTypes() override;

  // Moves the connection to `type` while the graph runs (the downstream pin takes it through
  // IPinConnection): QueryAccept, DynamicQueryAccept, ReceiveConnection, then the allocator
  // renegotiated for the new size and committed again. The failing step's code.
  HRESULT ChangeFormat(const ryxcommon::DS::MediaType& type);

 protected:
  HRESULT ProposeMediaType(const AM_MEDIA_TYPE* requested, ryxcommon::DS::MediaType* proposal) override;
  // AgreeMediaType with the caller's type, or with none.
  HRESULT OfferMediaType(IPin* receivePin, const ryxcommon::DS::MediaType& proposal) override;
  void DecideAllocatorProperties(ALLOCATOR_PROPERTIES& properties) override;

 private:
  // What the delivery thread shares with the pin. The thread keeps it alive: when the last
  // reference on the filter goes with a sample the thread releases, the pin is destroyed on that
  // thread, which then ends without touching the pin again.
  struct Delivery {
    Delivery();
    ~Delivery();
    HANDLE stop;         // auto-reset
    HANDLE sampleReady;  // auto-reset
    ryxcommon::OS::CriticalSection slotLock;
    HANDLE thread = nullptr;
    DWORD threadId = 0;
    ComPtr<IMediaSample> pending;
    std::atomic<bool> orphaned{false};
  };

  static DWORD DeliveryThread(LPVOID delivery);
  void StartDelivery();
  void StopDelivery();

  EncoderFilter* const m_owner;
  bool m_typeGiven = false;  // by the Connect under way
  std::shared_ptr<Delivery> m_delivery;  // made on the first connection
};

}  // namespace ryxds
