#pragma once
// The input pin of our filters: connection from upstream, the allocator handshake on the
// receiving side, batch delivery, and forwarding of end-of-stream, flushing and new segments to
// the pin connected downstream of the filter's output.
#include "media/framework/BasePin.h"

namespace ryxcommon::DS {

class OutputPin;

class InputPin : public BasePin, public IMemInputPin {
 public:
  // IUnknown: IUnknown, IPin and IMemInputPin.
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return BasePin::AddRef(); }
  ULONG Release() override { return BasePin::Release(); }

  // IPin
  HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
  HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  // Also disconnects the filter's output pin, through the graph, unless DisconnectsOutput says no.
  HRESULT Disconnect() override;
  HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  // IMemInputPin
  HRESULT GetAllocator(IMemAllocator** allocator) override;
  HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
  HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
  HRESULT Receive(IMediaSample* sample) override = 0;
  HRESULT ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) override;
  HRESULT ReceiveCanBlock() override;

  // Connected: the connection type alone; else the preferred list.
  void RebuildMediaTypes() override;

  // What the upstream pin offered for seeking (null when it has none). Read with the filter
  // mutex held or while the connection cannot change.
  IMediaSeeking* UpstreamSeeking() const { return m_upstreamSeeking.get(); }

 protected:
  // The filter's output pin links itself when it is built (after this pin).
  InputPin(BaseFilter* filter, LPCWSTR id);

  // The types offered while unconnected.
  void SetPreferredMediaTypes(std::vector<MediaType> types);
  BasePin* OtherPin() const override;
  // Whether disconnecting this pin takes the output's connection down too (never in the older
  // family).
  virtual bool DisconnectsOutput() const { return !OlderFamily(); }

 private:
  // Passes a call on to the pin connected to our output; VFW_E_NOT_CONNECTED without one.
  template <class Call>
  HRESULT ForwardDownstream(Call call);

  friend class OutputPin;

  OutputPin* m_output = nullptr;
  std::vector<MediaType> m_preferred;
  ComPtr<IMediaSeeking> m_upstreamSeeking;
};

}  // namespace ryxcommon::DS
