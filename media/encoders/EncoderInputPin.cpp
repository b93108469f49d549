/*
 * Joins the encoder filter to its upstream source and controls when the outputs and the preview
 * may be connected. A new connection here makes an unconnected first output and preview rebuild
 * their type lists from the filter; a disconnection takes their connections down too. Samples go
 * straight to the filter's ReceiveSample, while stream events go through FanOut. Connection
 * changes and fan-out run under the filter lock.
 */
#include "media/encoders/EncoderInputPin.h"

#include "media/encoders/EncoderFilter.h"

namespace ryxds {

using ryxcommon::DS::FilterLock;

EncoderInputPin::EncoderInputPin(EncoderFilter* filter) : InputPin(filter, u"Input"), m_owner(filter) {}

HRESULT EncoderInputPin::CheckMediaType(const AM_MEDIA_TYPE* type) { return CheckEncoderMediaType(m_mediaTypes, type); }

// CheckMediaType tests against this list, so a rebuild while connected leaves the agreed type as
// the measure for a proposed one.
void EncoderInputPin::RebuildMediaTypes() {
  if (IsConnected())
    m_mediaTypes.assign(1, m_mediaType);
  else
    m_mediaTypes = m_owner->InputMediaTypes();
}

HRESULT EncoderInputPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  if (!connector || !type) return E_POINTER;
  FilterLock lock(m_owner);
  // The refusal covers a first connection of a stopped filter; a call on a connected pin goes on
  // to the base class.
  if (!IsConnected() && m_owner->State() == State_Stopped) {
    const EncoderOutputPin* first = m_owner->Output(0);
    if ((first && first->IsConnected()) || m_owner->Preview().IsConnected()) return E_UNEXPECTED;
  }
  const HRESULT hr = InputPin::ReceiveConnection(connector, type);
  if (hr != S_OK) return hr;
  if (EncoderOutputPin* first = m_owner->Output(0); first && !first->IsConnected()) first->RebuildMediaTypes();
  if (!m_owner->Preview().IsConnected()) m_owner->Preview().RebuildMediaTypes();
  return S_OK;
}

HRESULT EncoderInputPin::Disconnect() {
  FilterLock lock(m_owner);
  const HRESULT hr = InputPin::Disconnect();
  // S_FALSE ends the call here too, so the outputs are left alone unless the input really came
  // apart.
  if (hr != S_OK) return hr;
  std::vector<ryxcommon::DS::BasePin*> connected;
  for (int i = 0; i < m_owner->OutputPinCount(); ++i)
    if (m_owner->Output(i)->IsConnected()) connected.push_back(m_owner->Output(i));
  if (m_owner->Preview().IsConnected()) connected.push_back(&m_owner->Preview());
  for (ryxcommon::DS::BasePin* pin : connected) {
    // Keep the peer alive across its own disconnection.
    ComPtr<IPin> peer = pin->ConnectedPin();
    // IFilterGraph::Disconnect breaks one end of a connection, so both ends need a call, as they
    // do without a graph.
    if (IFilterGraph* graph = m_owner->Graph()) {
      graph->Disconnect(peer);
      graph->Disconnect(pin);
    } else {
      peer->Disconnect();
      pin->Disconnect();
    }
  }
  return S_OK;
}

HRESULT EncoderInputPin::QueryInternalConnections(IPin** pins, ULONG* count) {
  if (!count) return E_POINTER;
  FilterLock lock(m_owner);
  if (*count == 0) return S_FALSE;
  if (!pins) {
    *count = 0;
    return E_POINTER;
  }
  ULONG written = 0;
  // With three outputs and room for two, the first two are written, count stays 2 and the result
  // is S_OK. The caller must release each pin it receives.
  for (int i = 0; i < m_owner->OutputPinCount() && written < *count; ++i) {
    pins[written] = m_owner->Output(i);
    pins[written++]->AddRef();
  }
  *count = written;
  return S_OK;
}

template <class Call>
HRESULT EncoderInputPin::FanOut(Call call) {
  FilterLock lock(m_owner);
  const EncoderOutputPin* first = m_owner->Output(0);
  // The first output must be connected even if the preview is; without it no peer is called.
  if (!first || !first->IsConnected()) return VFW_E_NOT_CONNECTED;
  HRESULT hr = S_OK;
  for (int i = 0; i < m_owner->OutputPinCount(); ++i)
    if (IPin* peer = m_owner->Output(i)->ConnectedPin()) hr = call(peer);
  if (FAILED(hr)) return hr;
  IPin* preview = m_owner->Preview().ConnectedPin();
  return preview ? call(preview) : S_OK;
}

HRESULT EncoderInputPin::EndOfStream() {
  return FanOut([](IPin* pin) { return pin->EndOfStream(); });
}

HRESULT EncoderInputPin::BeginFlush() {
  return FanOut([](IPin* pin) { return pin->BeginFlush(); });
}

HRESULT EncoderInputPin::EndFlush() {
  return FanOut([](IPin* pin) { return pin->EndFlush(); });
}

HRESULT EncoderInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  return FanOut([&](IPin* pin) { return pin->NewSegment(start, stop, rate); });
}

HRESULT EncoderInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) {
  if (!properties) return E_POINTER;
  properties->cBuffers = -1;
  properties->cbBuffer = -1;
  properties->cbAlign = -1;
  properties->cbPrefix = 1;
  return S_OK;
}

HRESULT EncoderInputPin::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  return m_owner->ReceiveSample(sample);
}

// S_OK tells the upstream pin that Receive may block; S_FALSE would promise that it never does.
HRESULT EncoderInputPin::ReceiveCanBlock() { return S_OK; }

}  // namespace ryxds
