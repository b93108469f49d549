/*
 * Connects the grabber's output to one downstream pin and takes that connection apart again.
 * Connect checks an offered type against the connected input, hands the output's own media type to
 * the downstream pin and then settles the allocator both sides will use. Disconnect undoes this
 * and clears types whose input is gone. Both hold the filter lock and refuse unless the filter is
 * stopped, so m_downstream and m_allocatorInUse stay put while samples flow. The seeking, format
 * and property-page calls have fixed answers.
 */
#include "timecode/tidereel/MediaGrabberOutpin.h"

#include <algorithm>

#include "timecode/tidereel/MediaGrabberFilter.h"

namespace MediaGrabber {

using ryxcommon::DS::FilterLock;

// The casts pick which base's interface pointer the caller gets, since the class has several COM
// bases. Other ids go on to BasePin.
HRESULT Outpin::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  if (riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  if (riid == IID_IAMStreamConfig) return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
  return BasePin::QueryInterface(riid, ppv);
}

ryxcommon::DS::BasePin* Outpin::OtherPin() const { return &m_grabber->Input(); }

HRESULT Outpin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
  if (!receivePin) return E_POINTER;
  FilterLock lock(m_grabber);
  if (m_connected) return VFW_E_ALREADY_CONNECTED;
  if (m_grabber->State() != State_Stopped) return VFW_E_NOT_STOPPED;
  // Samples are delivered through IMemInputPin, so a pin without it is refused before anything has
  // changed.
  ComPtr<IMemInputPin> input;
  HRESULT hr = receivePin->QueryInterface(&input.p());
  if (FAILED(hr)) return hr;
  if (type) {
    // The offered type must be of the kind the connected input carries.
    const bool fits = m_grabber->Input().IsConnected()    ? IsVideoType(*type)
                      : m_grabber->Input2().IsConnected() ? IsDvType(*type)
                                                          : true;
    // The video input is tested first. With neither input connected, an offered type of either
    // kind or of none passes here.
    if (!fits) return VFW_E_TYPE_NOT_ACCEPTED;
  }
  // The connection offers our own type (the connected input's), not the caller's.
  hr = receivePin->ReceiveConnection(this, &m_mediaType);
  if (FAILED(hr)) return hr;
  // Stored after the downstream pin has agreed, so a refusal leaves no half-made connection
  // behind.
  m_downstream = input;

  ComPtr<IMemAllocator> allocator;
  // The downstream pin's allocator is preferred; this pin's own one steps in if the call fails or
  // yields null.
  if (FAILED(input->GetAllocator(&allocator.p())) || !allocator) allocator = &m_allocator;
  m_allocatorInUse = allocator;
  // Starting at -1 makes an unanswered request fall through to the minimums below.
  ALLOCATOR_PROPERTIES wanted{-1, -1, -1, -1};
  input->GetAllocatorRequirements(&wanted);
  ALLOCATOR_PROPERTIES properties;
  properties.cBuffers = std::max<LONG>(wanted.cBuffers, 1);
  properties.cbBuffer = std::max<LONG>(wanted.cbBuffer, static_cast<LONG>(m_mediaType.lSampleSize));
  // An odd, zero or negative alignment becomes 2: a request of 1 gives 2, a request of 16 stays
  // 16.
  properties.cbAlign = wanted.cbAlign > 0 && wanted.cbAlign % 2 == 0 ? wanted.cbAlign : 2;
  properties.cbPrefix = std::max<LONG>(wanted.cbPrefix, 0);
  ALLOCATOR_PROPERTIES actual;
  allocator->SetProperties(&properties, &actual);
  input->NotifyAllocator(allocator, FALSE);
  m_connected = receivePin;
  return S_OK;
}

HRESULT Outpin::ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) { return E_UNEXPECTED; }

HRESULT Outpin::Disconnect() {
  FilterLock lock(m_grabber);
  if (m_grabber->State() != State_Stopped) return VFW_E_NOT_STOPPED;
  // These go before the connected check, so a call on an unconnected pin still drops them and
  // tidies the types before it answers S_FALSE.
  m_allocatorInUse.Reset();
  m_downstream.Reset();
  // The type goes with the input it came from when that input is gone; a connected input keeps
  // its type, so the output can connect again at once.
  if (!m_grabber->Input().IsConnected()) {
    // Only Input is tested, so this branch also runs while DV is connected on Input2.
    ClearType();
    m_grabber->Input().ClearType();
    m_grabber->UpdateOutputType();
  } else if (!m_grabber->Input2().IsConnected()) {
    m_grabber->Input2().ClearType();
  }
  if (!m_connected) return S_FALSE;
  m_connected.Reset();
  // Runs once m_connected is empty, so this call sees the output as unconnected.
  m_grabber->UpdateOutputType();
  return S_OK;
}

HRESULT Outpin::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  // A type that does not fit is a plain S_FALSE, not an error code.
  return Accepts(*type) ? S_OK : S_FALSE;
}

// Stream notifications travel downstream into input pins, so an output pin is not a place to
// receive them.
HRESULT Outpin::EndOfStream() { return E_UNEXPECTED; }
HRESULT Outpin::BeginFlush() { return E_UNEXPECTED; }
HRESULT Outpin::EndFlush() { return E_UNEXPECTED; }
HRESULT Outpin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return E_UNEXPECTED; }

HRESULT Outpin::GetCapabilities(DWORD*) { return VFW_E_WRONG_STATE; }
HRESULT Outpin::CheckCapabilities(DWORD*) { return VFW_E_WRONG_STATE; }
HRESULT Outpin::IsFormatSupported(const GUID*) { return VFW_E_WRONG_STATE; }
HRESULT Outpin::QueryPreferredFormat(GUID*) { return VFW_E_WRONG_STATE; }
HRESULT Outpin::GetTimeFormat(GUID*) { return VFW_E_WRONG_STATE; }
HRESULT Outpin::IsUsingTimeFormat(const GUID*) { return VFW_E_WRONG_STATE; }
HRESULT Outpin::SetTimeFormat(const GUID*) { return VFW_E_WRONG_STATE; }
HRESULT Outpin::GetDuration(LONGLONG*) { return VFW_E_WRONG_STATE; }
HRESULT Outpin::GetStopPosition(LONGLONG*) { return VFW_E_WRONG_STATE; }
HRESULT Outpin::GetCurrentPosition(LONGLONG*) { return VFW_E_WRONG_STATE; }
HRESULT Outpin::ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) { return VFW_E_WRONG_STATE; }
HRESULT Outpin::SetPositions(LONGLONG*, DWORD, LONGLONG*, DWORD) { return VFW_E_WRONG_STATE; }
HRESULT Outpin::GetPositions(LONGLONG*, LONGLONG*) { return VFW_E_WRONG_STATE; }
HRESULT Outpin::GetAvailable(LONGLONG*, LONGLONG*) { return VFW_E_WRONG_STATE; }
HRESULT Outpin::SetRate(double) { return VFW_E_WRONG_STATE; }
HRESULT Outpin::GetRate(double*) { return VFW_E_WRONG_STATE; }
HRESULT Outpin::GetPreroll(LONGLONG*) { return VFW_E_WRONG_STATE; }

HRESULT Outpin::GetPages(CAUUID* pages) { return NoPropertyPages(pages); }

HRESULT Outpin::SetFormat(AM_MEDIA_TYPE*) { return S_OK; }

HRESULT Outpin::GetFormat(AM_MEDIA_TYPE** type) {
  if (!type) return E_POINTER;
  *type = nullptr;
  return E_NOTIMPL;
}

HRESULT Outpin::GetNumberOfCapabilities(int* count, int* size) {
  if (!count || !size) return E_POINTER;
  *count = 0;
  *size = 0;
  return S_OK;
}

HRESULT Outpin::GetStreamCaps(int, AM_MEDIA_TYPE** type, BYTE*) {
  if (!type) return E_POINTER;
  *type = nullptr;
  return E_NOTIMPL;
}

}  // namespace MediaGrabber
