/*
 * Negotiates the direction of the PCM/Nellymoser transcoder and routes input samples to the
 * matching converter. The side whose type is settled first fixes the other one to the opposite
 * kind at the same rate, whether that happens by connecting either pin or through SetFormat. When
 * the input connects it creates a converter for its kind, and Receive then passes samples to that
 * converter together with the output's downstream pin and allocator. Type decisions are made under
 * the filter lock, but conversion runs outside it.
 */
#include "media/encoders/NMTrans.h"

#include <algorithm>
#include <cstring>

#include "media/encoders/NMTransConverters.h"
#include "media/framework/MediaTypeFunctions.h"
#include "media/framework/PropertyPages.h"
#include "platform/com/TaskMemory.h"
#include "platform/dshow/Guids.h"

namespace RyxNMTrans {

using ryxcommon::DS::FilterLock;
using ryxcommon::DS::MediaType;

namespace {

constexpr CLSID kPageClassId = GuidFromText("{F9D8BA64-F07A-40FE-A9DE-5E4A5F7CC49D}");
constexpr WORD kMp3Tag = 85;
constexpr LONG kMinimumBuffer = 1024;

// Whether `type` matches a side fixed as `fixed`: the same kind, mono and rate.
bool MatchesFixed(const AM_MEDIA_TYPE& type, const MediaType& fixed) {
  // Nothing but kind, channel count and rate is compared closely, so either Nellymoser form
  // matches a fixed Nellymoser side.
  const WAVEFORMATEX* wave = AudioWave(type);
  if (!wave || wave->nSamplesPerSec != RateOf(fixed)) return false;
  return KindOf(fixed) == Kind::kPcm ? IsMonoPcm(type, false) : IsNellymoser(type, false, false);
}

// QueryAccept of either pin: with the other side fixed, this pin's tag (or Nellymoser in either
// form), rate and one channel; else any of the known tags at a supported rate, mono.
HRESULT AcceptAnswer(const AM_MEDIA_TYPE* type, bool otherSideFixed, const MediaType& current) {
  if (!type) return E_POINTER;
  const WAVEFORMATEX* wave = AudioWave(*type);
  if (!wave || wave->nChannels != 1) return S_FALSE;
  const WORD tag = wave->wFormatTag;
  // Here current is this pin's own fixed type, already derived from the other side, so a match
  // must have the same rate and kind.
  if (otherSideFixed) {
    const WAVEFORMATEX* own = AudioWave(current);
    if (!own || wave->nSamplesPerSec != own->nSamplesPerSec) return S_FALSE;
    if (KindOf(current) == Kind::kNellymoser) return IsNellymoser(*type, true, false) ? S_OK : S_FALSE;
    return (tag == WAVE_FORMAT_PCM || tag == kMp3Tag) && tag == own->wFormatTag ? S_OK : S_FALSE;
  }
  const bool known = tag == WAVE_FORMAT_PCM || tag == kMp3Tag || tag == kOlderNellymoserTag ||
                     IsNellymoser(*type, false, false);
  return known && SupportedRate(wave->nSamplesPerSec) ? S_OK : S_FALSE;
}

// The kind a type decides when nothing is fixed yet.
Kind DecidingKind(const AM_MEDIA_TYPE& type) {
  // Subtypes are not checked for PCM or the extensible form, so the wave format alone decides. An
  // unsupported rate gives kNone whatever the tag.
  const WAVEFORMATEX* wave = AudioWave(type);
  if (!wave || !SupportedRate(wave->nSamplesPerSec)) return Kind::kNone;
  if (IsMonoPcm(type, false)) return Kind::kPcm;
  if (IsNellymoser(type, false, false)) return Kind::kNellymoser;
  return Kind::kNone;
}

}  // namespace

// ---- input pin ----

Inpin::Inpin(Filter* filter) : TranscoderInpin(filter, kPageClassId, PreferredTypes()), m_owner(filter) {}

Inpin::~Inpin() = default;

Kind Inpin::AcceptedKind(const AM_MEDIA_TYPE& type) const {
  const Outpin& output = m_owner->m_output;
  // With the output still open, the input is free to choose the direction. Otherwise it must
  // supply the counterpart: an output fixed as PCM at 22050 Hz leaves only Nellymoser at 22050 Hz.
  if (!output.IsConnected() && !output.FormatSet()) return DecidingKind(type);
  const MediaType& out = output.FixedType();
  const DWORD rate = RateOf(out);
  if (RateOf(type) != rate) return Kind::kNone;
  if (KindOf(out) == Kind::kPcm) return IsNellymoser(type, true, true) ? Kind::kNellymoser : Kind::kNone;
  return IsMonoPcm(type, true) ? Kind::kPcm : Kind::kNone;
}

HRESULT Inpin::CheckMediaType(const AM_MEDIA_TYPE* type) {
  return type && AcceptedKind(*type) != Kind::kNone ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT Inpin::QueryAccept(const AM_MEDIA_TYPE* type) {
  FilterLock lock(m_filter);
  const Outpin& output = m_owner->m_output;
  return AcceptAnswer(type, output.IsConnected() || output.FormatSet(), FixedType());
}

HRESULT Inpin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  FilterLock lock(m_filter);
  const Kind kind = type ? AcceptedKind(*type) : Kind::kNone;
  const HRESULT hr = InputPin::ReceiveConnection(connector, type);
  if (FAILED(hr)) return hr;
  const DWORD rate = RateOf(*type);
  Fix(kind, rate);
  // The connection keeps the fixed type rather than the proposed one, so an older-form Nellymoser
  // proposal is recorded in the extensible form.
  m_mediaType = FixedType();
  RebuildMediaTypes();
  // A new converter for each connection means no pending samples or codec state carry over from an
  // earlier one.
  if (kind == Kind::kPcm)
    m_converter = std::make_unique<convert_pcm>(rate);
  else
    m_converter = std::make_unique<convert_nellymoser>(rate);
  // A connected output already has its type, and AcceptedKind has made sure that this input is its
  // counterpart.
  if (!m_owner->m_output.IsConnected()) m_owner->m_output.Fix(Opposite(kind), rate);
  return S_OK;
}

void Inpin::Fix(Kind kind, DWORD rate) { TranscoderInpin::Fix(TypeOf(kind, rate), DisplayName(kind)); }

void Inpin::ResetConverter() {
  // There is no converter until the input has connected once.
  if (m_converter) m_converter->reset();
}

HRESULT Inpin::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  // Preroll samples are reported as handled but never reach the converter, so they add nothing to
  // its pending samples.
  if (sample->IsPreroll() == S_OK) return S_OK;
  ComPtr<IMemInputPin> downstream;
  ComPtr<IMemAllocator> allocator;
  {
    // The lock covers just the fetching of the two pointers. Holding it during convert would keep
    // it across the downstream Receive call, which can block.
    FilterLock lock(m_filter);
    downstream = m_owner->m_output.DownstreamInput();
    allocator = m_owner->m_output.AllocatorInUse();
  }
  if (!m_converter) return S_FALSE;
  return m_converter->convert(sample, downstream.get(), allocator.get());
}

// ---- output pin ----

Outpin::Outpin(Filter* filter, Inpin* input)
    : TranscoderOutpin(filter, input, kPageClassId, PreferredTypes(), kMinimumBuffer), m_nmInput(input) {}

HRESULT Outpin::QueryAccept(const AM_MEDIA_TYPE* type) {
  FilterLock lock(m_filter);
  return AcceptAnswer(type, m_inputPin->IsConnected(), FixedType());
}

HRESULT Outpin::ProposeMediaType(const AM_MEDIA_TYPE* requested, MediaType* proposal) {
  // Once a direction exists, a request can only confirm it, and a null request simply gets the
  // fixed type. With no direction yet, a null request has nothing to decide from and fails.
  if (m_inputPin->IsConnected() || m_formatSet) {
    if (requested && !MatchesFixed(*requested, FixedType())) return VFW_E_TYPE_NOT_ACCEPTED;
    *proposal = FixedType();
    return S_OK;
  }
  if (!requested) return E_POINTER;
  // The proposal is rebuilt from kind and rate alone, so other fields of the request are not
  // carried over.
  const Kind kind = DecidingKind(*requested);
  if (kind == Kind::kNone) return VFW_E_TYPE_NOT_ACCEPTED;
  *proposal = TypeOf(kind, RateOf(*requested));
  return S_OK;
}

HRESULT Outpin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
  FilterLock lock(m_filter);
  // Must be worked out before the base call, because a successful connection changes m_connected.
  const bool deciding = !m_inputPin->IsConnected() && !m_formatSet && !m_connected;
  const HRESULT hr = OutputPin::Connect(receivePin, type);
  if (SUCCEEDED(hr) && deciding) {
    const Kind kind = KindOf(m_mediaType);
    const DWORD rate = RateOf(m_mediaType);
    Fix(kind, rate);
    // From now on the input accepts only the opposite kind at this rate.
    m_nmInput->Fix(Opposite(kind), rate);
  }
  return hr;
}

void Outpin::Fix(Kind kind, DWORD rate) { TranscoderOutpin::Fix(TypeOf(kind, rate), DisplayName(kind)); }

HRESULT Outpin::SetFormat(AM_MEDIA_TYPE* type) {
  FilterLock lock(m_filter);
  // A null type only clears the flag, ahead of the state checks, and leaves the fixed types as
  // they are.
  if (!type) {
    m_formatSet = false;
    return S_OK;
  }
  if (m_filter->State() != State_Stopped) return VFW_E_NOT_STOPPED;
  if (m_inputPin->IsConnected()) return VFW_E_ALREADY_CONNECTED;
  const WAVEFORMATEX* wave = AudioWave(*type);
  if (!wave || wave->nChannels != 1 || !SupportedRate(wave->nSamplesPerSec)) return VFW_E_INVALIDMEDIATYPE;
  Kind kind = Kind::kNone;
  // Stricter than connecting: PCM needs cbSize 0, and Nellymoser must be in the extensible form
  // with its own subtype. The older form is refused here.
  if (wave->wFormatTag == WAVE_FORMAT_PCM && wave->cbSize == 0 && wave->wBitsPerSample == 16)
    kind = Kind::kPcm;
  else if (wave->wFormatTag == WAVE_FORMAT_EXTENSIBLE && IsNellymoser(*type, false, true))
    kind = Kind::kNellymoser;
  // A connected downstream pin must answer exactly S_OK. S_FALSE also counts as a refusal, which a
  // FAILED test would miss.
  if (kind == Kind::kNone || (m_connected && m_connected->QueryAccept(type) != S_OK)) return VFW_E_INVALIDMEDIATYPE;
  Fix(kind, wave->nSamplesPerSec);
  m_nmInput->Fix(Opposite(kind), wave->nSamplesPerSec);
  m_formatSet = true;
  // Reconnecting comes last, so that the new negotiation already sees both fixed types and
  // m_formatSet.
  if (m_connected && m_filter->Graph()) m_filter->Graph()->Reconnect(this);
  return S_OK;
}

HRESULT Outpin::GetNumberOfCapabilities(int* count, int* size) {
  if (!count || !size) return E_POINTER;
  *count = 2;
  *size = sizeof(AUDIO_STREAM_CONFIG_CAPS);
  return S_OK;
}

HRESULT Outpin::GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) {
  if (index < 0 || index > 1) return E_INVALIDARG;
  if (!type || !caps) return E_POINTER;
  // Both entries report the same range: mono, 16 bits, 5512 to 44100 Hz. SetFormat still takes
  // only the rates that SupportedRate lists.
  const AUDIO_STREAM_CONFIG_CAPS range{MEDIATYPE_Audio, 1, 1, 0, 16, 16, 0, 5512, 44100, 1};
  std::memcpy(caps, &range, sizeof range);
  *type = TypeOf(index == 0 ? Kind::kPcm : Kind::kNellymoser, 44100).CopyToNewRecord();
  return *type ? S_OK : E_OUTOFMEMORY;
}

// ---- filter ----

HRESULT Filter::CreateInstance(LONG* objectCounter, IUnknown* outer, REFIID riid, void** ppv) {
  return ryxcommon::DS::CreateFilter<Filter>(objectCounter, outer, riid, ppv);
}

Filter::Filter(IUnknown* outer, LONG* objectCounter) : TranscoderFilter(outer, objectCounter) {
  // The pins are members, so they exist only after the base constructor has run and are handed
  // over here.
  SetPins(&m_input, &m_output);
}

HRESULT Filter::StartStreaming() {
  // Clears samples left from the last run before new ones can arrive, otherwise they would be
  // joined to the new stream.
  m_input.ResetConverter();
  return TranscoderFilter::StartStreaming();
}

}  // namespace RyxNMTrans
