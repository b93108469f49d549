#pragma once
// The output pin of our filters: connection to downstream with media-type negotiation, the
// allocator handshake (the downstream pin's allocator, else our own), delivery, and seeking
// passed through to the pin upstream of the filter's input.
#include "media/framework/BasePin.h"
#include "media/framework/SyncObject.h"

namespace ryxcommon::DS {

class InputPin;

class OutputPin : public BasePin, public IMediaSeeking {
 public:
  // IUnknown: IUnknown, IPin, and IMediaSeeking when the pin offers it.
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return BasePin::AddRef(); }
  ULONG Release() override { return BasePin::Release(); }

  // IPin
  HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
  HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  // The peer is not told; the graph disconnects it.
  HRESULT Disconnect() override;
  HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  // IMediaSeeking: each call goes unchanged to the input pin's upstream seeking;
  // VFW_E_WRONG_STATE without one. No lock is taken.
  HRESULT GetCapabilities(DWORD* capabilities) override;
  HRESULT CheckCapabilities(DWORD* capabilities) override;
  HRESULT IsFormatSupported(const GUID* format) override;
  HRESULT QueryPreferredFormat(GUID* format) override;
  HRESULT GetTimeFormat(GUID* format) override;
  HRESULT IsUsingTimeFormat(const GUID* format) override;
  HRESULT SetTimeFormat(const GUID* format) override;
  HRESULT GetDuration(LONGLONG* duration) override;
  HRESULT GetStopPosition(LONGLONG* stop) override;
  HRESULT GetCurrentPosition(LONGLONG* current) override;
  HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                            const GUID* sourceFormat) override;
  HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
  HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override;
  HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
  HRESULT SetRate(double rate) override;
  HRESULT GetRate(double* rate) override;
  HRESULT GetPreroll(LONGLONG* preroll) override;

  // Negotiation steps, for pins that negotiate instead of offering one proposal.
  HRESULT AgreeMediaType(IPin* receivePin, const AM_MEDIA_TYPE* type);
  HRESULT TryMediaTypes(IPin* receivePin, const AM_MEDIA_TYPE* partialType, IEnumMediaTypes* types);
  HRESULT AttemptConnection(IPin* receivePin, const AM_MEDIA_TYPE* type);

  // Hands a sample to the connected input pin from any thread. An unconnected pin delivers
  // nothing and answers VFW_E_NOT_CONNECTED; either way the caller keeps its reference and
  // releases it, so a dropped sample goes back to its allocator.
  HRESULT Deliver(IMediaSample* sample);

  // Read with the filter mutex held.
  IMemInputPin* DownstreamInput() const { return m_downstream.get(); }
  // Whether the downstream filter is the Null Renderer, which drops every sample unseen: a picture
  // made only for it need not be made. Read with the filter mutex held.
  bool DownstreamDiscards() const { return m_downstreamDiscards; }

  // Unconnected input: nothing; else the type derived from the input's connection type (the
  // input type itself by default).
  void RebuildMediaTypes() override;

 protected:
  // input: the filter's input pin, built before this one; null for a source. offersSeeking:
  // whether QueryInterface answers IMediaSeeking (the output pins of the processing filters do).
  // linksInput: whether the input pin takes this pin as its one output (false for filters with
  // several outputs, whose input pin handles its outputs itself).
  OutputPin(BaseFilter* filter, LPCWSTR id, InputPin* input, bool offersSeeking, bool linksInput = true);

  BasePin* OtherPin() const override;

  // The filter's hooks into Connect, called with the filter mutex held.
  // Whether the output may connect now: by default once the input is connected.
  virtual bool ReadyToConnect();
  // The proposal for the downstream pin: the caller's type when the acceptance test takes it
  // (else VFW_E_TYPE_NOT_ACCEPTED), without one the input's connection type.
  virtual HRESULT ProposeMediaType(const AM_MEDIA_TYPE* requested, MediaType* proposal);
  // The filter's acceptance test of an output type while the input is connected: by default a
  // format block and the input's subtype.
  virtual bool AcceptsOutputType(const AM_MEDIA_TYPE& type);
  // Offers the proposal to the receiving pin and, on success, keeps it as the connection type.
  // By default one ReceiveConnection; negotiating pins run AgreeMediaType.
  virtual HRESULT OfferMediaType(IPin* receivePin, const MediaType& proposal);
  // Raises the downstream pin's requirements to what the connection needs: at least one buffer
  // of the picture size, alignment 1, no negative prefix.
  virtual void DecideAllocatorProperties(ALLOCATOR_PROPERTIES& properties);

 private:
  template <class Call>
  HRESULT PassSeeking(Call call);

  InputPin* const m_input;
  const bool m_offersSeeking;
  // Written under the filter mutex and this lock; Deliver reads it under this lock only, so a
  // worker never waits for the filter mutex.
  ryxcommon::OS::CriticalSection m_deliveryLock;
  ComPtr<IMemInputPin> m_downstream;
  bool m_downstreamDiscards = false;
};

}  // namespace ryxcommon::DS
