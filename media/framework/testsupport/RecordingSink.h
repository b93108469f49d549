#pragma once
// A renderer for tests: one input pin ("Input") that records every sample it takes while the
// filter is paused or running, and counts the stream-control calls (end of stream, flushes, new
// segments). It can be made slow (a pause after each
// sample, outside the filter lock) or refusing (scripted answers to Receive), can ask for
// allocator properties, and can offer its own allocator, another one, or none.
#include <atomic>
#include <functional>
#include <vector>

#include "media/framework/BaseFilter.h"
#include "media/framework/InputPin.h"
#include "platform/dshow/ConfigInterfaces.h"

namespace lvtest {

struct StreamControls {
  int endOfStreams = 0;
  int beginFlushes = 0;
  int endFlushes = 0;
  int newSegments = 0;
  REFERENCE_TIME segmentStart = 0, segmentStop = 0;
  double segmentRate = 0;
};

struct ReceivedSample {
  REFERENCE_TIME start;
  REFERENCE_TIME stop;
  LONG length;
  BYTE firstByte;  // 0 for an empty sample
  bool preroll;
  bool syncPoint;
};

class RecordingSink final : public ryxcommon::DS::BaseFilter {
 public:
  static HRESULT CreateInstance(LONG* objectCounter, IUnknown* outer, REFIID riid, void** ppv);
  static ComPtr<RecordingSink> Create(LONG* objectCounter);

  RecordingSink(IUnknown* outer, LONG* objectCounter);

  int GetPinCount() override { return 1; }
  ryxcommon::DS::BasePin* GetPin(int index) override;

  // Receive answers the script in order, then `afterwards`; a sample is recorded only when the
  // answer is S_OK.
  void SetReplies(std::vector<HRESULT> script, HRESULT afterwards = S_OK);
  // A sink with a delay answers ReceiveCanBlock with S_OK, one without with S_FALSE.
  void SetDelay(DWORD milliseconds);
  // While held, Receive waits after recording each sample (outside the filter lock) until the
  // hold is lifted: a consumer that stalls for as long as a test needs.
  void Hold(bool held);
  // Asked for by GetAllocatorRequirements (else E_NOTIMPL).
  void SetRequirements(const ALLOCATOR_PROPERTIES& properties);
  // What GetAllocator offers: the pin's own (null, the default) or the given one; with refuse,
  // none (E_NOTIMPL), so the upstream pin uses its own.
  void OfferAllocator(IMemAllocator* allocator, bool refuse = false);
  // With dynamic changes the input answers IPinConnection and takes a new type from its peer
  // while connected (a reconnection by the same upstream pin).
  void AcceptDynamicChanges(bool accept) { m_dynamic = accept; }
  // Set while stopped and unconnected; GUID_NULL fields match anything. The pattern is also the
  // type the unconnected input offers.
  void SetAcceptedPattern(const ryxcommon::DS::MediaType& pattern);
  // Called with every recorded sample inside Receive (with the filter mutex held), for tests that
  // look into a sample while it is delivered.
  void SetInspector(std::function<void(IMediaSample*)> inspector);

  // With keep, the payloads of the recorded samples are kept, one after another.
  void KeepBytes(bool keep);
  std::vector<BYTE> ReceivedBytes();

  std::vector<ReceivedSample> Received();
  StreamControls Controls();

 private:
  class Input final : public ryxcommon::DS::InputPin, public IPinConnection {
   public:
    explicit Input(RecordingSink* sink);
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return BasePin::AddRef(); }
    ULONG Release() override { return BasePin::Release(); }
    HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    HRESULT DynamicQueryAccept(const AM_MEDIA_TYPE* type) override;
    HRESULT NotifyEndOfStream(HANDLE) override { return E_NOTIMPL; }
    HRESULT IsEndPin() override { return S_OK; }
    HRESULT DynamicDisconnect() override { return E_NOTIMPL; }
    HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    HRESULT GetAllocator(IMemAllocator** allocator) override;
    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
    HRESULT ReceiveCanBlock() override;
    void Prefer(const ryxcommon::DS::MediaType& type) { SetPreferredMediaTypes({type}); }

   private:
    RecordingSink* const m_sink;
  };

  // Guarded by the filter mutex.
  ryxcommon::DS::MediaType m_pattern{ryxcommon::DS::MediaTypeRecord{GUID_NULL, GUID_NULL, GUID_NULL, 0, FALSE}};
  std::function<void(IMediaSample*)> m_inspector;
  std::vector<HRESULT> m_script;
  std::size_t m_scriptPosition = 0;
  HRESULT m_afterwards = S_OK;
  DWORD m_delay = 0;
  bool m_hasRequirements = false;
  ALLOCATOR_PROPERTIES m_requirements{};
  ComPtr<IMemAllocator> m_offered;
  bool m_refuseAllocator = false;
  std::atomic<bool> m_held{false};
  std::atomic<bool> m_dynamic{false};
  ryxcommon::OS::Event m_released{true};
  std::vector<ReceivedSample> m_received;
  bool m_keepBytes = false;
  std::vector<BYTE> m_bytes;
  StreamControls m_controls;
  Input m_input{this};
};

}  // namespace lvtest
