#pragma once
// The grabber's output pin "Output": carries whichever input is connected, with that input's
// media type, to one downstream pin. It cannot seek and has no formats to configure.
#include "platform/com/ComPtr.h"
#include "platform/dshow/ConfigInterfaces.h"
#include "timecode/tidereel/MediaGrabberPin.h"

namespace MediaGrabber {

class Outpin final : public Pin, public IMediaSeeking, public ISpecifyPropertyPages, public IAMStreamConfig {
 public:
  explicit Outpin(Filter* filter) : Pin(filter, u"Output", PINDIR_OUTPUT) {}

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

  // IMediaSeeking: the filter has no position of its own; every call answers VFW_E_WRONG_STATE.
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

  // ISpecifyPropertyPages: no page (E_NOTIMPL, an empty list).
  HRESULT GetPages(CAUUID* pages) override;

  // IAMStreamConfig: SetFormat is accepted and ignored; there are no formats or capabilities,
  // so GetFormat and GetStreamCaps answer E_NOTIMPL with null types.
  HRESULT SetFormat(AM_MEDIA_TYPE* type) override;
  HRESULT GetFormat(AM_MEDIA_TYPE** type) override;
  HRESULT GetNumberOfCapabilities(int* count, int* size) override;
  HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) override;

  // The downstream pin's IMemInputPin; connection changes only while stopped.
  IMemInputPin* Downstream() const { return m_downstream.get(); }

 protected:
  bool Accepts(const AM_MEDIA_TYPE& type) const override { return IsVideoType(type) || IsDvType(type); }
  ryxcommon::DS::BasePin* OtherPin() const override;

 private:
  ComPtr<IMemInputPin> m_downstream;
};

}  // namespace MediaGrabber
