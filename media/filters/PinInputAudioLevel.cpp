/*
 * Input side of the level meter: it accepts PCM, ties the life of the output pins to its own
 * connection, and thins the incoming audio to what gets measured. A successful connection makes
 * the filter create its outputs from the agreed wave format, and a successful disconnect removes
 * them. Stream events go to the peers of the connected outputs, while sample data goes to the
 * filter's MeasureBuffer.
 */
#include "media/filters/PinInputAudioLevel.h"

#include <cstring>

#include "media/filters/FilterAudioLevel.h"
#include "media/framework/MediaTypeFunctions.h"
#include "media/framework/PcmMediaType.h"
#include "platform/dshow/Guids.h"

namespace ryxds {

using ryxcommon::DS::FilterLock;
using ryxcommon::DS::MediaType;

namespace {

// REFERENCE_TIME counts units of 100 nanoseconds.
constexpr double kUnitsPerSecond = 10'000'000.0;

// What the unconnected pin offers: any PCM in a wave format, described by a zeroed block.
MediaType OfferedPcmType() {
  MediaType type;
  type.majortype = MEDIATYPE_Audio;
  type.subtype = MEDIASUBTYPE_PCM;
  type.formattype = FORMAT_WaveFormatEx;
  if (BYTE* block = ryxcommon::DS::AllocFormatBuffer(&type, sizeof(WAVEFORMATEX), true))
    std::memset(block, 0, sizeof(WAVEFORMATEX));
  return type;
}

}  // namespace

PinInputAudioLevel::PinInputAudioLevel(FilterAudioLevel* filter) : InputPin(filter, u"Input"), m_owner(filter) {
  SetPreferredMediaTypes({OfferedPcmType()});
}

HRESULT PinInputAudioLevel::CheckMediaType(const AM_MEDIA_TYPE* type) {
  if (!type || type->majortype != MEDIATYPE_Audio || type->subtype != MEDIASUBTYPE_PCM) return VFW_E_TYPE_NOT_ACCEPTED;
  const WAVEFORMATEX* format = ryxcommon::DS::GetWaveFormat(*type);
  // Requires a readable wave format, not just the right GUIDs, because both the output pins and
  // the measuring are derived from it.
  if (!format || format->nChannels == 0 || format->wBitsPerSample < 8) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT PinInputAudioLevel::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  if (!connector || !type) return E_POINTER;
  FilterLock lock(m_filter);
  // Outputs left over while the input is unconnected block a new connection, so a second set is
  // not added to them. If the input is already connected, the base class decides the answer.
  if (!IsConnected() && !m_owner->Outputs().empty()) return E_UNEXPECTED;
  HRESULT hr = InputPin::ReceiveConnection(connector, type);
  if (FAILED(hr)) return hr;
  // Runs only after the base class has accepted, because ConnectionType() supplies the format from
  // which the outputs are made.
  hr = m_owner->CreateOutputPins(*ryxcommon::DS::GetWaveFormat(ConnectionType()));
  // A channel without its pin would be neither measured nor configurable: undo the connection.
  if (FAILED(hr)) Disconnect();
  return hr;
}

HRESULT PinInputAudioLevel::Disconnect() {
  FilterLock lock(m_filter);
  const HRESULT hr = InputPin::Disconnect();
  // Only S_OK removes the outputs; any other result leaves them in place.
  if (hr == S_OK) m_owner->RemoveOutputPins();
  return hr;
}

template <class Call>
HRESULT PinInputAudioLevel::ForwardToOutputs(Call call) {
  FilterLock lock(m_filter);
  if (!IsConnected()) return VFW_E_NOT_CONNECTED;
  HRESULT hr = S_OK;
  // The filter lock is held throughout the loop, so the set of outputs cannot be changed under it
  // by Disconnect(). Outputs without a peer are skipped.
  for (PinOutputAudioLevel* pin : m_owner->Outputs())
    if (IPin* peer = pin->ConnectedPin()) hr = call(peer);
  return hr;
}

HRESULT PinInputAudioLevel::EndOfStream() {
  return ForwardToOutputs([](IPin* pin) { return pin->EndOfStream(); });
}

HRESULT PinInputAudioLevel::BeginFlush() {
  return ForwardToOutputs([](IPin* pin) { return pin->BeginFlush(); });
}

HRESULT PinInputAudioLevel::EndFlush() {
  return ForwardToOutputs([](IPin* pin) { return pin->EndFlush(); });
}

HRESULT PinInputAudioLevel::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  return ForwardToOutputs([&](IPin* pin) { return pin->NewSegment(start, stop, rate); });
}

HRESULT PinInputAudioLevel::ReceiveCanBlock() {
  FilterLock lock(m_filter);
  // Without outputs the cautious answer is that Receive may block. Otherwise the first output with
  // a downstream input answers for all of them, and S_FALSE means no output has one.
  if (m_owner->Outputs().empty()) return S_OK;
  for (PinOutputAudioLevel* pin : m_owner->Outputs())
    if (IMemInputPin* downstream = pin->DownstreamInput()) return downstream->ReceiveCanBlock();
  return S_FALSE;
}

HRESULT PinInputAudioLevel::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  REFERENCE_TIME start = 0, stop = 0;
  sample->GetTime(&start, &stop);
  // The distance is taken from the last buffer let through, not from the last one received. After
  // a start of 0, buffers at 4,000,000 and 8,000,000 are dropped with S_OK, and one at 12,000,000
  // passes.
  const REFERENCE_TIME last = m_lastStart;
  if (last != kNoTime) {
    // At most one buffer per second of stream time is measured.
    if (double(start - last) / kUnitsPerSecond < 1.0) return S_OK;
  }
  m_lastStart = start;
  if (!m_owner->Streaming()) return VFW_E_WRONG_STATE;
  return m_owner->MeasureBuffer(sample);
}

}  // namespace ryxds
