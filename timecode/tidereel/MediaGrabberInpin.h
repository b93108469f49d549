#pragma once
// The grabber's input pins: "Input" takes uncompressed video, "Input2" (Inpin2) interleaved DV.
// Each sample runs the timecode step and then goes on, unchanged, to the pin behind "Output".
#include "platform/dshow/ConfigInterfaces.h"
#include "timecode/tidereel/MediaGrabberPin.h"

namespace MediaGrabber {

class Inpin : public Pin, public IMemInputPin, public ISpecifyPropertyPages {
 public:
  explicit Inpin(Filter* filter) : Inpin(filter, u"Input") {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return BasePin::AddRef(); }
  ULONG Release() override { return BasePin::Release(); }

  // IPin
  HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
  HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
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
  // No lock: runs on the upstream streaming thread.
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) override;
  HRESULT ReceiveCanBlock() override;

  // ISpecifyPropertyPages: the filter has no page (E_NOTIMPL, an empty list).
  HRESULT GetPages(CAUUID* pages) override;

 protected:
  Inpin(Filter* filter, LPCWSTR id) : Pin(filter, id, PINDIR_INPUT) {}
  bool Accepts(const AM_MEDIA_TYPE& type) const override;
  ryxcommon::DS::BasePin* OtherPin() const override;
  // Takes the accepted type into this pin's row; E_FAIL-free: the type has been checked.
  virtual HRESULT TakeType(const AM_MEDIA_TYPE& type);

 private:
  template <class Call>
  HRESULT ForwardDownstream(Call call);
};

class Inpin2 final : public Inpin {
 public:
  explicit Inpin2(Filter* filter) : Inpin(filter, u"Input2") {}

 protected:
  bool Accepts(const AM_MEDIA_TYPE& type) const override { return IsDvType(type); }
  HRESULT TakeType(const AM_MEDIA_TYPE& type) override;
};

}  // namespace MediaGrabber
