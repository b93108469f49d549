/*
 * Implements the grabber's input side: one pin takes plain video, the other interleaved DV.
 * Accepting a connection stores the type and updates the output pin's offer. Samples then pass
 * through the timecode step to whatever is connected to the output, and end of stream, flushes and
 * new segments follow the same way.
 */
#include "timecode/tidereel/MediaGrabberInpin.h"

#include <cstring>

#include "platform/dshow/Formats.h"
#include "platform/dshow/Guids.h"
#include "timecode/tidereel/MediaGrabberFilter.h"

namespace MediaGrabber {

using ryxcommon::DS::FilterLock;

HRESULT Inpin::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IMemInputPin) return GetInterface(static_cast<IMemInputPin*>(this), ppv);
  if (riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  return BasePin::QueryInterface(riid, ppv);
}

bool Inpin::Accepts(const AM_MEDIA_TYPE& type) const { return IsVideoType(type); }

ryxcommon::DS::BasePin* Inpin::OtherPin() const { return &m_grabber->Output(); }

// Connections are started by the upstream output pin, which calls ReceiveConnection; an input pin
// does not start one.
HRESULT Inpin::Connect(IPin*, const AM_MEDIA_TYPE*) { return E_UNEXPECTED; }

HRESULT Inpin::TakeType(const AM_MEDIA_TYPE& type) {
  // Only the plain bitmap header: the copied block has no room for colour tables or masks.
  const auto* video = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
  if (video->bmiHeader.biSize != sizeof(BITMAPINFOHEADER)) return VFW_E_TYPE_NOT_ACCEPTED;
  SetType(type, MEDIATYPE_Video, FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER));
  return S_OK;
}

HRESULT Inpin2::TakeType(const AM_MEDIA_TYPE& type) {
  SetType(type, MEDIATYPE_Interleaved, FORMAT_DvInfo, sizeof(DVINFO));
  return S_OK;
}

HRESULT Inpin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  if (!connector || !type) return E_POINTER;
  FilterLock lock(m_grabber);
  if (m_connected) return connector == m_connected.get() ? E_NOTIMPL : VFW_E_ALREADY_CONNECTED;
  if (m_grabber->State() != State_Stopped) return VFW_E_NOT_STOPPED;
  if (!Accepts(*type)) return VFW_E_TYPE_NOT_ACCEPTED;
  const HRESULT hr = TakeType(*type);
  if (FAILED(hr)) return hr;
  m_grabber->UpdateOutputType();
  // Set last, so every refusal above leaves the pin unconnected.
  m_connected = connector;
  return S_OK;
}

HRESULT Inpin::Disconnect() {
  FilterLock lock(m_grabber);
  if (m_grabber->State() != State_Stopped) return VFW_E_NOT_STOPPED;
  // The types are kept while the output is connected, since the downstream pin relies on them.
  // Otherwise both are cleared, even when this pin had no connection and the answer is S_FALSE.
  if (!m_grabber->Output().IsConnected()) {
    ClearType();
    m_grabber->Output().ClearType();
  }
  if (!m_connected) return S_FALSE;
  DropConnection();
  return S_OK;
}

HRESULT Inpin::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  return Accepts(*type) ? S_OK : S_FALSE;
}

// Holds the filter lock through the downstream call, so the connection cannot be dropped under
// that lock while the call runs.
template <class Call>
HRESULT Inpin::ForwardDownstream(Call call) {
  FilterLock lock(m_grabber);
  IPin* downstream = m_grabber->Output().ConnectedPin();
  if (!downstream) return VFW_E_NOT_CONNECTED;
  return call(downstream);
}

HRESULT Inpin::EndOfStream() {
  return ForwardDownstream([](IPin* pin) { return pin->EndOfStream(); });
}

HRESULT Inpin::BeginFlush() {
  return ForwardDownstream([](IPin* pin) { return pin->BeginFlush(); });
}

HRESULT Inpin::EndFlush() {
  return ForwardDownstream([](IPin* pin) { return pin->EndFlush(); });
}

HRESULT Inpin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  return ForwardDownstream([&](IPin* pin) { return pin->NewSegment(start, stop, rate); });
}

HRESULT Inpin::GetAllocator(IMemAllocator** allocator) {
  if (!allocator) return E_POINTER;
  *allocator = &m_allocator;
  m_allocator.AddRef();
  return S_OK;
}

HRESULT Inpin::NotifyAllocator(IMemAllocator* allocator, BOOL) {
  if (!allocator) return E_POINTER;
  FilterLock lock(m_grabber);
  m_allocatorInUse = allocator;
  return S_OK;
}

// E_NOTIMPL tells the upstream pin that there are no special buffer requirements.
HRESULT Inpin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) {
  return properties ? E_NOTIMPL : E_POINTER;
}

HRESULT Inpin::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  // Runs before delivery, so the host has the timecode before the sample moves on, and also when
  // nothing is connected downstream.
  m_grabber->RunTimecodeStep(sample);
  IMemInputPin* downstream = m_grabber->Output().Downstream();
  if (!downstream) return S_FALSE;
  return downstream->Receive(sample);
}

HRESULT Inpin::ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) {
  if (!processed || !samples) return E_POINTER;
  *processed = 0;
  for (LONG i = 0; i < count; ++i) {
    const HRESULT hr = Receive(samples[i]);
    // S_FALSE stops the batch too, as it means that no more samples are wanted. If the third of
    // five samples gets it, *processed is 2.
    if (hr != S_OK) return hr;
    ++*processed;
  }
  return S_OK;
}

HRESULT Inpin::ReceiveCanBlock() {
  FilterLock lock(m_grabber);
  IMemInputPin* downstream = m_grabber->Output().Downstream();
  // S_OK means that Receive might block, the cautious answer when there is no downstream pin to
  // ask.
  return downstream ? downstream->ReceiveCanBlock() : S_OK;
}

HRESULT Inpin::GetPages(CAUUID* pages) { return NoPropertyPages(pages); }

}  // namespace MediaGrabber
