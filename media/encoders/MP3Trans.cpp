/*
 * Joins a PCM input pin and an MP3 output pin around one encoder. Connecting the input fixes the
 * types of both pins, and SetFormat may then choose another MP3 type with the same rate and
 * channels. Receive and Pause copy what they need from the output pin under the filter lock, let
 * go of it, and only then encode under the stream lock. Starting resets the encoding, leaving
 * Running drains it, and stopping releases it.
 */
#include "media/encoders/MP3Trans.h"

#include <cstring>

#include "media/encoders/MP3TransTypes.h"
#include "platform/dshow/Guids.h"

namespace MP3Trans {

using ryxcommon::DS::FilterLock;
using ryxcommon::DS::MediaType;
using RyxTranscoder::AudioWave;

namespace {

constexpr CLSID kPageClassId = GuidFromText("{F9D8BA64-F07A-40FE-A9DE-5E4A5F7CC49D}");
constexpr WORD kOlderExtensibleTag = 0xFFFF;
// Must not fall below the minimum that the encoding's DeliverFrame demands of a buffer, or
// deliveries can fail with E_OUTOFMEMORY.
constexpr LONG kMinimumBuffer = 2048;

bool OneOrTwoChannels(const WAVEFORMATEX& wave) { return wave.nChannels == 1 || wave.nChannels == 2; }

// QueryAccept of either pin: with the other side fixed, this pin's tag (or the extensible form
// while this pin's type is extensible) at this pin's rate; else any known tag at a supported rate.
HRESULT AcceptAnswer(const AM_MEDIA_TYPE* type, bool otherSideFixed, const MediaType& current) {
  if (!type) return E_POINTER;
  const WAVEFORMATEX* wave = AudioWave(*type);
  if (!wave || !OneOrTwoChannels(*wave)) return S_FALSE;
  const WORD tag = wave->wFormatTag;
  // Once the other side is fixed the rate can no longer change, so a type is measured against this
  // pin's own one and not against the general list.
  if (otherSideFixed) {
    const WAVEFORMATEX* own = AudioWave(current);
    if (!own || wave->nSamplesPerSec != own->nSamplesPerSec) return S_FALSE;
    return tag == own->wFormatTag ? S_OK : S_FALSE;
  }
  const bool known =
      tag == WAVE_FORMAT_PCM || tag == WAVE_FORMAT_MPEGLAYER3 || tag == kOlderExtensibleTag || tag == WAVE_FORMAT_EXTENSIBLE;
  return known && SupportedRate(wave->nSamplesPerSec) ? S_OK : S_FALSE;
}

}  // namespace

// ---- input pin ----

Inpin::Inpin(Filter* filter) : TranscoderInpin(filter, kPageClassId, PreferredTypes()), m_owner(filter) {}

HRESULT Inpin::CheckMediaType(const AM_MEDIA_TYPE* type) {
  // WAVEFORMATEX takes 18 bytes, so a format block of 17 or fewer is refused before its fields are
  // read.
  if (!type || type->cbFormat <= 17 || !IsPcm(*type, true)) return VFW_E_TYPE_NOT_ACCEPTED;
  const Outpin& output = m_owner->m_output;
  // A fixed output ties the input to its rate and channel count, because the encoder converts
  // neither.
  if (output.IsConnected() || output.FormatSet()) {
    const WAVEFORMATEX* out = AudioWave(output.FixedType());
    const WAVEFORMATEX* in = AudioWave(*type);
    if (!out || out->nSamplesPerSec != in->nSamplesPerSec || out->nChannels != in->nChannels)
      return VFW_E_TYPE_NOT_ACCEPTED;
  }
  return S_OK;
}

HRESULT Inpin::QueryAccept(const AM_MEDIA_TYPE* type) {
  FilterLock lock(m_filter);
  const Outpin& output = m_owner->m_output;
  return AcceptAnswer(type, output.IsConnected() || output.FormatSet(), FixedType());
}

HRESULT Inpin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  FilterLock lock(m_filter);
  const HRESULT hr = InputPin::ReceiveConnection(connector, type);
  if (FAILED(hr)) return hr;
  const WAVEFORMATEX* wave = AudioWave(*type);
  // The connector's type is replaced by a PCM type built from its channels and rate alone. This
  // comes after the base class has accepted the connection, so a failed one leaves the fixed types
  // as they were.
  Fix(PcmType(wave->nChannels, wave->nSamplesPerSec), u"PCM");
  m_mediaType = FixedType();
  RebuildMediaTypes();
  Outpin& output = m_owner->m_output;
  // A connected output keeps the type it agreed on; CheckMediaType has already matched the input
  // to it.
  if (!output.IsConnected()) output.Fix(Mp3Type(wave->nChannels, wave->nSamplesPerSec, 0), u"MP3");
  return S_OK;
}

HRESULT Inpin::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  // Preroll samples are reported as taken but never reach the encoder.
  if (sample->IsPreroll() == S_OK) return S_OK;
  OutputFormat format{};
  IMemInputPin* downstream = nullptr;
  IMemAllocator* allocator = nullptr;
  {
    FilterLock lock(m_filter);
    if (m_filter->State() == State_Stopped) return VFW_E_WRONG_STATE;
    Outpin& output = m_owner->m_output;
    const WAVEFORMATEX* wave = AudioWave(output.FixedType());
    if (!wave) return VFW_E_WRONG_STATE;
    // The wave format holds bytes per second and the encoder wants bits: 16000 becomes 128000.
    format = {int(wave->nSamplesPerSec), wave->nChannels, int(wave->nAvgBytesPerSec * 8)};
    downstream = output.DownstreamInput();
    allocator = output.AllocatorInUse();
  }
  // The connection holds while streaming: only a stopped filter disconnects.
  std::lock_guard<std::mutex> guard(m_owner->m_streamLock);
  // A stop can come in between the two locks, so the streaming flag is tested again here. Without
  // it a late sample would open a new encoder after the stop.
  if (!m_owner->m_streaming) return VFW_E_WRONG_STATE;
  const HRESULT hr = m_owner->m_encoding.Receive(sample, format, downstream, allocator);
  // The graph goes on past kit failures and an unconnected output; the encoding logs them.
  return hr == S_FALSE ? S_OK : hr;
}

// ---- output pin ----

Outpin::Outpin(Filter* filter, Inpin* input)
    : TranscoderOutpin(filter, input, kPageClassId, PreferredTypes(), kMinimumBuffer) {}

HRESULT Outpin::QueryAccept(const AM_MEDIA_TYPE* type) {
  FilterLock lock(m_filter);
  return AcceptAnswer(type, m_inputPin->IsConnected(), FixedType());
}

HRESULT Outpin::ProposeMediaType(const AM_MEDIA_TYPE* requested, MediaType* proposal) {
  // The output type follows the input's (or SetFormat's); the output never connects first.
  if (!m_inputPin->IsConnected() && !m_formatSet) return VFW_E_NOT_CONNECTED;
  // A requested type is only checked. The proposal is this pin's own type either way, so a
  // different bit rate in the request has no effect.
  if (requested) {
    const WAVEFORMATEX* wave = AudioWave(*requested);
    const WAVEFORMATEX* own = AudioWave(FixedType());
    if (!wave || !own || !OneOrTwoChannels(*wave) || wave->nSamplesPerSec != own->nSamplesPerSec)
      return VFW_E_TYPE_NOT_ACCEPTED;
    const bool mp3 = wave->wFormatTag == WAVE_FORMAT_MPEGLAYER3 && requested->cbFormat >= sizeof(MPEGLAYER3WAVEFORMAT) &&
                     wave->cbSize == MPEGLAYER3_WFX_EXTRA_BYTES;
    if (!mp3 && wave->wFormatTag != kOlderExtensibleTag) return VFW_E_TYPE_NOT_ACCEPTED;
  }
  *proposal = FixedType();
  return S_OK;
}

HRESULT Outpin::SetFormat(AM_MEDIA_TYPE* type) {
  FilterLock lock(m_filter);
  // Null only withdraws the caller's choice. The pin's current type stays, and no stopped filter
  // is needed.
  if (!type) {
    m_formatSet = false;
    return S_OK;
  }
  if (m_filter->State() != State_Stopped) return VFW_E_NOT_STOPPED;
  if (!m_inputPin->IsConnected()) return VFW_E_NOT_CONNECTED;
  if (type->cbFormat <= 17 || !IsMp3(*type) || type->subtype.Data1 != WAVE_FORMAT_MPEGLAYER3)
    return VFW_E_INVALIDMEDIATYPE;
  const WAVEFORMATEX* wave = AudioWave(*type);
  const WAVEFORMATEX* in = AudioWave(m_inputPin->FixedType());
  // The encoder neither resamples nor mixes channels.
  if (!in || wave->nChannels != in->nChannels || wave->nSamplesPerSec != in->nSamplesPerSec)
    return VFW_E_INVALIDMEDIATYPE;
  // The connected pin is asked before anything changes, so its refusal leaves the old format in
  // force.
  if (m_connected && m_connected->QueryAccept(type) != S_OK) return VFW_E_INVALIDMEDIATYPE;
  // The type is rebuilt from channels, rate and byte rate; other fields of the caller's record are
  // not carried over.
  Fix(Mp3Type(wave->nChannels, wave->nSamplesPerSec, wave->nAvgBytesPerSec), u"MP3");
  m_formatSet = true;
  // An existing connection still uses the old type, so the graph is asked to connect the pins
  // again. The new type has to be in place by then, since ProposeMediaType hands it out.
  if (m_connected && m_filter->Graph()) m_filter->Graph()->Reconnect(this);
  return S_OK;
}

HRESULT Outpin::GetNumberOfCapabilities(int* count, int* size) {
  if (!count || !size) return E_POINTER;
  *count = kCapabilityCount;
  *size = sizeof(AUDIO_STREAM_CONFIG_CAPS);
  return S_OK;
}

HRESULT Outpin::GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) {
  if (index < 0 || index >= kCapabilityCount) return E_INVALIDARG;
  if (!type || !caps) return E_POINTER;
  // The same range goes with every index; only the media type differs between capabilities. The
  // caller's buffer must hold the whole structure.
  const AUDIO_STREAM_CONFIG_CAPS range{MEDIATYPE_Audio, 1, 2, 1, 16, 16, 0, 8000, 48000, 1};
  std::memcpy(caps, &range, sizeof range);
  const Capability& capability = Capabilities()[size_t(index)];
  *type = Mp3Type(capability.channels, capability.rate, capability.bitRate / 8).CopyToNewRecord();
  // The record is a new copy that the caller has to free.
  return *type ? S_OK : E_OUTOFMEMORY;
}

// ---- filter ----

HRESULT Filter::CreateInstance(LONG* objectCounter, IUnknown* outer, REFIID riid, void** ppv) {
  return ryxcommon::DS::CreateFilter<Filter>(objectCounter, outer, riid, ppv);
}

Filter::Filter(IUnknown* outer, LONG* objectCounter) : TranscoderFilter(outer, objectCounter) {
  SetPins(&m_input, &m_output);
}

HRESULT Filter::StartStreaming() {
  {
    // The encoding is cleared and the flag raised in one locked step, so Receive sees either
    // neither or both.
    std::lock_guard<std::mutex> guard(m_streamLock);
    m_encoding.Reset();
    m_streaming = true;
  }
  return TranscoderFilter::StartStreaming();
}

HRESULT Filter::Pause() {
  bool leavingRunning = false;
  IMemInputPin* downstream = nullptr;
  IMemAllocator* allocator = nullptr;
  {
    FilterLock lock(this);
    // Read before the base class changes the state. Going from stopped to paused has nothing to
    // drain.
    leavingRunning = State() == State_Running;
    downstream = m_output.DownstreamInput();
    allocator = m_output.AllocatorInUse();
  }
  if (leavingRunning) {
    std::lock_guard<std::mutex> guard(m_streamLock);
    // The result is ignored: the filter pauses even if the last frames could not be delivered.
    // Draining also resets the encoding, so running again begins with a fresh encoder.
    m_encoding.Drain(downstream, allocator);
  }
  return TranscoderFilter::Pause();
}

void Filter::StopStreaming() {
  // Decommitting first releases a delivery waiting for a buffer, so the stream lock comes free.
  TranscoderFilter::StopStreaming();
  std::lock_guard<std::mutex> guard(m_streamLock);
  // A Receive that was waiting for the stream lock finds the flag cleared and returns
  // VFW_E_WRONG_STATE.
  m_streaming = false;
  m_encoding.Release();
}

}  // namespace MP3Trans
