#include "media/framework/AudioFiller.h"

#include <algorithm>
#include <cstring>

#include "media/framework/MediaTypeFunctions.h"
#include "media/framework/PropertyPages.h"
#include "media/framework/Subtypes.h"
#include "platform/com/TaskMemory.h"
#include "platform/dshow/Guids.h"

namespace AudioFiller {

using ryxcommon::DS::FilterLock;
using ryxcommon::DS::MediaType;

namespace {

constexpr CLSID kClassId = GuidFromText("{FAA6F35C-B728-4C60-8102-E125CA510E5A}");
constexpr CLSID kPageClassId = GuidFromText("{F9D8BA64-F07A-40FE-A9DE-5E4A5F7CC49D}");
constexpr ULONG kFormatBuffer = 40;  // room for WAVEFORMATEX and its extensible form
constexpr WORD kMp3Tag = 85;
constexpr WORD kAnyTag = 0xFFFF;

double Seconds(REFERENCE_TIME time) { return static_cast<double>(time) / 10000000.0; }

const WAVEFORMATEX* WaveFormat(const AM_MEDIA_TYPE& type) {
  if (type.formattype != FORMAT_WaveFormatEx || !type.pbFormat || type.cbFormat < sizeof(WAVEFORMATEX)) return nullptr;
  return reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
}

// MEDIATYPE_Audio with a wave format of at least 18 bytes.
const WAVEFORMATEX* AudioWaveFormat(const AM_MEDIA_TYPE& type) {
  return type.majortype == MEDIATYPE_Audio ? WaveFormat(type) : nullptr;
}

// The subtype is the FourCC form of the format tag.
bool SubtypeIsTag(const AM_MEDIA_TYPE& type, const WAVEFORMATEX& format) {
  return ryxcommon::DS::IsFourccSubtype(type.subtype) && type.subtype.Data1 == format.wFormatTag;
}

WORD CurrentTag(const MediaType& type) {
  const WAVEFORMATEX* format = WaveFormat(type);
  return format ? format->wFormatTag : 0;
}

// Two seconds of the format.
LONG TwoSeconds(const WAVEFORMATEX& format) {
  return static_cast<LONG>(static_cast<int64_t>(format.nChannels) * format.wBitsPerSample * format.nSamplesPerSec * 2 / 8);
}

// A copy whose format block holds at most kFormatBuffer bytes.
MediaType CappedCopy(const AM_MEDIA_TYPE& source) {
  MediaType copy;
  ryxcommon::DS::CopyMediaType(&source, &copy, true);
  if (copy.cbFormat > kFormatBuffer) {
    MediaType capped = copy;
    BYTE* block = ryxcommon::DS::AllocFormatBuffer(&capped, kFormatBuffer, false);
    if (block) std::memcpy(block, copy.pbFormat, kFormatBuffer);
    return capped;
  }
  return copy;
}

MediaType DefaultType() {
  MediaType type;
  type.majortype = MEDIATYPE_Audio;
  type.subtype = MEDIASUBTYPE_PCM;
  type.bFixedSizeSamples = TRUE;
  return type;
}

// MEDIATYPE_Audio / PCM, fixed-size samples of one block, a 40-byte wave format from `format`.
MediaType PcmType(const WAVEFORMATEX& format) {
  MediaType type = DefaultType();
  type.lSampleSize = format.nBlockAlign;
  type.formattype = FORMAT_WaveFormatEx;
  if (BYTE* block = ryxcommon::DS::AllocFormatBuffer(&type, kFormatBuffer, true)) {
    std::memset(block, 0, kFormatBuffer);
    WAVEFORMATEX pcm{WAVE_FORMAT_PCM,        format.nChannels,      format.nSamplesPerSec,
                     format.nAvgBytesPerSec, format.nBlockAlign,    format.wBitsPerSample, 0};
    std::memcpy(block, &pcm, sizeof pcm);
  }
  return type;
}

// A pin's answer from its format: a copy with its own block, else a zeroed record.
HRESULT TypeFromFormat(const MediaType& source, AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  *type = AM_MEDIA_TYPE{};
  if (!WaveFormat(source)) return VFW_E_NOT_CONNECTED;
  ryxcommon::DS::CopyMediaType(&source, type, false);
  return type->pbFormat ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

// ---- input pin ----

Inpin::Inpin(Filter* filter) : InputPin(filter, u"Input"), m_owner(filter) { RebuildMediaTypes(); }

HRESULT Inpin::QueryInterface(REFIID riid, void** ppv) {
  if (ppv && riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  return InputPin::QueryInterface(riid, ppv);
}

HRESULT Inpin::GetPages(CAUUID* pages) { return ryxcommon::DS::GetSinglePropertyPage(kPageClassId, pages); }

HRESULT Inpin::CheckMediaType(const AM_MEDIA_TYPE* type) {
  const WAVEFORMATEX* format = type ? AudioWaveFormat(*type) : nullptr;
  if (!format || type->subtype != MEDIASUBTYPE_PCM || format->wBitsPerSample != 16) return VFW_E_TYPE_NOT_ACCEPTED;
  // A frame size or rate of 0 would divide by zero when filling.
  if (format->nChannels == 0 || format->nSamplesPerSec == 0) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT Inpin::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  const WAVEFORMATEX* format = AudioWaveFormat(*type);
  if (!format) return S_FALSE;
  FilterLock lock(m_filter);
  const Outpin& output = m_owner->m_output;
  const WORD tag = format->wFormatTag;
  if (!SubtypeIsTag(*type, *format)) return S_FALSE;
  if (!output.IsConnected() && !output.FormatConfigured())
    return tag == WAVE_FORMAT_PCM || tag == kMp3Tag || tag == kAnyTag ? S_OK : S_FALSE;
  const MediaType& current = m_connected ? m_mediaType : m_configuredType;
  return tag == WAVE_FORMAT_PCM && CurrentTag(current) == WAVE_FORMAT_PCM ? S_OK : S_FALSE;
}

HRESULT Inpin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  FilterLock lock(m_filter);
  const HRESULT hr = InputPin::ReceiveConnection(connector, type);
  if (FAILED(hr)) return hr;
  m_mediaType = CappedCopy(m_mediaType);
  m_name = u"In";
  RebuildMediaTypes();
  if (!m_owner->m_output.IsConnected()) m_owner->m_output.CopyInputType();
  return S_OK;
}

HRESULT Inpin::Disconnect() {
  FilterLock lock(m_filter);
  const HRESULT hr = InputPin::Disconnect();
  if (hr != VFW_E_NOT_STOPPED) m_owner->m_output.ResetWhenIdle();
  return hr;
}

HRESULT Inpin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  FilterLock lock(m_filter);
  return TypeFromFormat(m_connected ? m_mediaType : m_configuredType, type);
}

void Inpin::RebuildMediaTypes() {
  if (m_connected)
    m_mediaTypes.assign(1, m_mediaType);
  else
    m_mediaTypes.assign(1, m_configuredType.majortype == MEDIATYPE_Audio ? m_configuredType : DefaultType());
}

void Inpin::BuildPcmType(const WAVEFORMATEX& format) {
  if (m_connected) return;
  m_configuredType = PcmType(format);
  m_name = u"PCM";
  RebuildMediaTypes();
}

void Inpin::RestoreIdle() {
  m_configuredType = MediaType();
  m_name = u"Input";
  RebuildMediaTypes();
}

const WAVEFORMATEX* Inpin::Format() const { return WaveFormat(m_mediaType); }

HRESULT Inpin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) {
  if (!properties) return E_POINTER;
  FilterLock lock(m_filter);
  const WAVEFORMATEX* format = Format();
  *properties = ALLOCATOR_PROPERTIES{1, format ? TwoSeconds(*format) : 0, 2, 0};
  return S_OK;
}

void Inpin::OpenLog() {
  m_log.Open("filler.txt", u"Audio\\Filler", false);
  const WAVEFORMATEX* format = Format();
  m_log.Printf("Sample Rate=%d", format ? static_cast<int>(format->nSamplesPerSec) : 0);
}

HRESULT Inpin::TakeSampleType(IMediaSample* sample) {
  AM_MEDIA_TYPE* carried = nullptr;
  if (sample->GetMediaType(&carried) != S_OK || !carried) return S_OK;
  // A carried type must pass the connection rule before the fill arithmetic relies on it.
  HRESULT hr = CheckMediaType(carried);
  if (hr == S_OK) {
    FilterLock lock(m_filter);
    m_mediaType = CappedCopy(*carried);
    RebuildMediaTypes();
    if (!m_owner->m_output.IsConnected()) m_owner->m_output.CopyInputType();
  } else {
    m_log.Printf("PCM-in refused: the sample carries a media type the filter cannot take");
  }
  ryxcommon::DS::DeleteMediaType(&carried);
  return hr;
}

HRESULT Inpin::FillSilence(IMemInputPin* downstream, IMemAllocator* allocator, const WAVEFORMATEX& format,
                           LONGLONG count, bool discontinuity) {
  if (!allocator) return VFW_E_NOT_CONNECTED;
  const LONG frame = format.nChannels * format.wBitsPerSample / 8;
  REFERENCE_TIME fillStart = m_lastStop;
  while (count > 0) {
    ComPtr<IMediaSample> buffer;
    const HRESULT hr = allocator->GetBuffer(&buffer.p(), nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* data = nullptr;
    buffer->GetPointer(&data);
    const LONGLONG frames = std::min<LONGLONG>(count, buffer->GetSize() / frame);
    // A buffer too small for one frame would never make progress.
    if (frames <= 0 || !data) return E_UNEXPECTED;
    const LONG bytes = static_cast<LONG>(frames * frame);
    count -= frames;
    std::memset(data, 0, static_cast<size_t>(bytes));
    buffer->SetActualDataLength(bytes);
    REFERENCE_TIME fillStop =
        fillStart + static_cast<REFERENCE_TIME>(static_cast<double>(frames) / format.nSamplesPerSec * 10000000.0);
    buffer->SetTime(&fillStart, &fillStop);
    buffer->SetMediaTime(nullptr, nullptr);
    buffer->SetMediaType(nullptr);
    buffer->SetPreroll(FALSE);
    buffer->SetSyncPoint(TRUE);
    buffer->SetDiscontinuity(discontinuity);
    m_log.Printf("PCM-out[Filler] st=%f et=%f samples_out=%d", Seconds(fillStart), Seconds(fillStop),
                 static_cast<int>(frames));
    downstream->Receive(buffer);
    fillStart = fillStop;
  }
  return S_OK;
}

HRESULT Inpin::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  HRESULT hr = TakeSampleType(sample);
  if (FAILED(hr)) return hr;
  if (!m_started.exchange(true)) {
    if (quenmark::functor::FunctorImpl* callback = m_owner->m_callback) (*callback)(true);
  }

  ComPtr<IMemInputPin> downstream;
  ComPtr<IMemAllocator> allocator;
  WAVEFORMATEX format{};
  {
    FilterLock lock(m_filter);
    downstream = m_owner->m_output.DownstreamInput();
    allocator = m_owner->m_output.AllocatorInUse();
    if (const WAVEFORMATEX* connected = Format()) format = *connected;
  }
  if (!downstream) return S_FALSE;
  if (format.nChannels == 0 || format.nSamplesPerSec == 0) return VFW_E_TYPE_NOT_ACCEPTED;

  REFERENCE_TIME start = 0, stop = 0;
  if (FAILED(sample->GetTime(&start, &stop))) start = stop = 0;
  if (start >= stop) return VFW_E_START_TIME_AFTER_END;
  const bool discontinuity = sample->IsDiscontinuity() == S_OK;
  const LONG frame = format.nChannels * format.wBitsPerSample / 8;
  const int samplesIn = sample->GetActualDataLength() / frame;
  m_log.Printf("PCM-in st=%f et=%f samples_in=%d", Seconds(start), Seconds(stop), samplesIn);

  if (start > m_lastStop) {
    const double gap = Seconds(start - m_lastStop);
    if (gap >= m_threshold) {
      LONGLONG count = static_cast<LONGLONG>(gap * format.nSamplesPerSec);
      count -= count % 2;
      // A jump of the time stamps must not make the streaming thread write unbounded silence.
      const LONGLONG most = static_cast<LONGLONG>(kMaxFillSeconds) * format.nSamplesPerSec;
      if (count > most) {
        m_log.Printf("PCM gap of %f s at st=%f: only %d s filled", gap, Seconds(start), kMaxFillSeconds);
        count = most;
      }
      hr = FillSilence(downstream, allocator, format, count, discontinuity);
      if (FAILED(hr)) return hr;
    }
  }

  ryxcommon::ExecutionTimer timer(m_log, "Processing Time");
  downstream->Receive(sample);
  m_log.Printf("PCM-out st=%f et=%f samples_out=%d", Seconds(start), Seconds(stop), samplesIn);
  m_lastStop = stop;
  return S_OK;
}

// ---- output pin ----

Outpin::Outpin(Filter* filter, Inpin* input)
    : OutputPin(filter, u"Output", input, true), m_owner(filter), m_inputPin(input) {
  RebuildMediaTypes();
}

HRESULT Outpin::QueryInterface(REFIID riid, void** ppv) {
  if (ppv && riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  if (ppv && riid == IID_IAMStreamConfig) return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
  return OutputPin::QueryInterface(riid, ppv);
}

HRESULT Outpin::GetPages(CAUUID* pages) { return ryxcommon::DS::GetSinglePropertyPage(kPageClassId, pages); }

HRESULT Outpin::CheckMediaType(const AM_MEDIA_TYPE* type) {
  return QueryAccept(type) == S_OK ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT Outpin::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  const WAVEFORMATEX* format = AudioWaveFormat(*type);
  if (!format) return S_FALSE;
  FilterLock lock(m_filter);
  if (!SubtypeIsTag(*type, *format) || format->wFormatTag != WAVE_FORMAT_PCM) return S_FALSE;
  if (!m_inputPin->IsConnected()) return S_OK;
  const WAVEFORMATEX* current = WaveFormat(m_current);
  return current && current->wFormatTag == WAVE_FORMAT_PCM && current->nSamplesPerSec == format->nSamplesPerSec
             ? S_OK
             : S_FALSE;
}

HRESULT Outpin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
  FilterLock lock(m_filter);
  const bool idle = !m_inputPin->IsConnected() && !m_configured && !m_connected;
  const HRESULT hr = OutputPin::Connect(receivePin, type);
  if (!idle) return hr;
  if (SUCCEEDED(hr)) {
    m_name = u"PCM";
    if (const WAVEFORMATEX* format = WaveFormat(m_current)) m_inputPin->BuildPcmType(*format);
  } else {
    m_current = MediaType();
    RebuildMediaTypes();
  }
  return hr;
}

HRESULT Outpin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  FilterLock lock(m_filter);
  return TypeFromFormat(m_connected ? m_mediaType : m_current, type);
}

HRESULT Outpin::ProposeMediaType(const AM_MEDIA_TYPE* requested, MediaType* proposal) {
  if (!m_inputPin->IsConnected() && !m_configured) {
    // Nothing to derive the type from: the caller's PCM type is the connection's.
    if (!requested) return E_POINTER;
    const WAVEFORMATEX* format = AudioWaveFormat(*requested);
    if (!format || requested->subtype != MEDIASUBTYPE_PCM || format->wFormatTag != WAVE_FORMAT_PCM)
      return VFW_E_TYPE_NOT_ACCEPTED;
    m_current = CappedCopy(*requested);
    *proposal = m_current;
    return S_OK;
  }
  if (requested) {
    const WAVEFORMATEX* format = AudioWaveFormat(*requested);
    const WAVEFORMATEX* current = WaveFormat(m_current);
    if (!format || !current || format->wFormatTag != WAVE_FORMAT_PCM ||
        format->nSamplesPerSec != current->nSamplesPerSec)
      return VFW_E_TYPE_NOT_ACCEPTED;
  }
  // The output keeps its own type.
  *proposal = m_current;
  return S_OK;
}

void Outpin::DecideAllocatorProperties(ALLOCATOR_PROPERTIES& properties) {
  properties.cBuffers = std::max<LONG>(properties.cBuffers, 1);
  if (const WAVEFORMATEX* format = WaveFormat(m_current))
    properties.cbBuffer = std::max(properties.cbBuffer, TwoSeconds(*format));
  if (properties.cbAlign < 1 || properties.cbAlign % 2) properties.cbAlign = 2;
  properties.cbPrefix = std::max<LONG>(properties.cbPrefix, 0);
}

HRESULT Outpin::Disconnect() {
  FilterLock lock(m_filter);
  const HRESULT hr = OutputPin::Disconnect();
  if (hr != VFW_E_NOT_STOPPED) ResetWhenIdle();
  return hr;
}

void Outpin::RebuildMediaTypes() {
  if (m_connected)
    m_mediaTypes.assign(1, m_mediaType);
  else
    m_mediaTypes.assign(1, WaveFormat(m_current) ? m_current : DefaultType());
}

void Outpin::CopyInputType() {
  m_current = m_inputPin->ConnectionType();
  RebuildMediaTypes();
}

void Outpin::ResetWhenIdle() {
  if (m_inputPin->IsConnected() || m_connected || m_configured) return;
  m_current = MediaType();
  m_inputPin->RestoreIdle();
  m_name = u"Output";
  RebuildMediaTypes();
}

HRESULT Outpin::SetFormat(AM_MEDIA_TYPE* type) {
  FilterLock lock(m_filter);
  if (!type) {
    m_configured = false;
    return S_OK;
  }
  if (m_filter->State() != State_Stopped) return VFW_E_NOT_STOPPED;
  if (m_inputPin->IsConnected()) return VFW_E_ALREADY_CONNECTED;
  const WAVEFORMATEX* format = AudioWaveFormat(*type);
  if (!format || type->subtype != MEDIASUBTYPE_PCM || format->wFormatTag != WAVE_FORMAT_PCM || format->cbSize != 0 ||
      (m_connected && m_connected->QueryAccept(type) != S_OK))
    return VFW_E_INVALIDMEDIATYPE;
  m_current = PcmType(*format);
  m_current.lSampleSize = type->lSampleSize;
  m_name = u"PCM";
  m_inputPin->BuildPcmType(*format);
  m_configured = true;
  RebuildMediaTypes();
  if (m_connected && m_filter->Graph()) m_filter->Graph()->Reconnect(this);
  return S_OK;
}

HRESULT Outpin::GetFormat(AM_MEDIA_TYPE** type) {
  if (!type) return E_POINTER;
  FilterLock lock(m_filter);
  if (!m_inputPin->IsConnected() && !m_connected && !m_configured) return VFW_E_NOT_CONNECTED;
  *type = m_current.CopyToNewRecord();
  return *type ? S_OK : E_OUTOFMEMORY;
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
  const AUDIO_STREAM_CONFIG_CAPS range{MEDIATYPE_Audio, 1, 12, 0, 0, 64, 0, 0, 99944100, 1};
  std::memcpy(caps, &range, sizeof range);
  // 16-bit mono at 44.1 kHz: a block of 2 bytes, 88,200 bytes per second.
  MediaType offered = PcmType(WAVEFORMATEX{WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0});
  offered.lSampleSize = 2;
  if (index == 1) {
    std::memset(offered.pbFormat, 0, offered.cbFormat);
    offered.lSampleSize = 0;
  }
  *type = offered.CopyToNewRecord();
  return *type ? S_OK : E_OUTOFMEMORY;
}

// ---- filter ----

HRESULT Filter::CreateInstance(LONG* objectCounter, IUnknown* outer, REFIID riid, void** ppv) {
  return ryxcommon::DS::CreateFilter<Filter>(objectCounter, outer, riid, ppv);
}

Filter::Filter(IUnknown* outer, LONG* objectCounter) : BaseFilter(outer, objectCounter, kClassId) {}

HRESULT Filter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IAudioFiller) return GetInterface(static_cast<IAudioFiller*>(this), ppv);
  return BaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

ryxcommon::DS::BasePin* Filter::GetPin(int index) {
  if (index == 0) return &m_input;
  if (index == 1) return &m_output;
  return nullptr;
}

HRESULT Filter::SetFillThreshold(double seconds) {
  if (!(seconds > 0)) return S_FALSE;
  m_input.SetFillThreshold(seconds);
  return S_OK;
}

HRESULT Filter::SetStartCallback(quenmark::functor::FunctorImpl* callback) {
  m_callback = callback;
  return S_OK;
}

HRESULT Filter::StartStreaming() {
  m_input.ClearStarted();
  m_input.OpenLog();
  // A failed commit is not reported: the fill then fails on its first buffer.
  BaseFilter::StartStreaming();
  return S_OK;
}

}  // namespace AudioFiller
