/*
 * Turns blocks of 16-bit PCM into raw AAC frames. Input samples pile up in one buffer, whole
 * frames go from there through the encoder, and the packets leave as timestamped samples on the
 * thread that brought the input. Parameters collect in a pending set, move together to the
 * committed set, and fix the bit rate when streaming starts. Two locks split the state: the filter
 * mutex covers the parameters, the stream lock covers the encoder, its buffer and the frame count.
 * The stream lock stays held during delivery, so a stream has to end before a stop takes the
 * filter mutex.
 */
#include "media/aacencoder/AacEncoderFilter.h"

#include <algorithm>
#include <cstring>

#include "media/aacencoder/AacBitrates.h"
#include "media/framework/AacConfig.h"
#include "media/framework/MediaTypeFunctions.h"
#include "media/framework/PcmMediaType.h"
#include "media/framework/Subtypes.h"
#include "platform/win32/DebugOutput.h"

using ryxcommon::DS::FilterLock;
using ryxcommon::DS::MediaType;

namespace {

// A slot is the position of a parameter in kParameters and of its value in Settings, whose size of
// 7 matches the list; reordering the list means changing these numbers too.
constexpr int kSlotSpectralBandReplication = 4;
constexpr int kSlotParametricStereo = 5;
constexpr int kSlotBitrateIndex = 6;

constexpr GUID kParameters[] = {AacEncoderParameter::kFirst,
                                AacEncoderParameter::kSecond,
                                AacEncoderParameter::kThird,
                                AacEncoderParameter::kFourth,
                                AacEncoderParameter::kSpectralBandReplication,
                                AacEncoderParameter::kParametricStereo,
                                AacEncoderParameter::kBitrateIndex};

// Until the engine sets one: 128 kbit/s.
constexpr LONG kDefaultBitrateIndex = 18;

constexpr DWORD kSampleRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

const GUID kSubtypeAac = ryxcommon::DS::FourccSubtype(0x00FF);
constexpr WORD kTagAac = 0x00FF;

// A raw AAC-LC frame holds at most 6144 bits per channel.
constexpr LONG kMaxFrameBytes = 768 * 2;

}  // namespace

HRESULT AacEncoderFilter::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  return ryxcommon::DS::CreateFilter<AacEncoderFilter>(nullptr, outer, riid, ppv);
}

AacEncoderFilter::AacEncoderFilter(IUnknown* outer, LONG* objectCounter)
    : BaseFilter(outer, objectCounter, CLSID_AACEncoder) {
  m_pending.fill(0);
  m_pending[kSlotBitrateIndex] = kDefaultBitrateIndex;
  m_committed = m_pending;
  m_log.Open("AacEncoder.txt", u"AudioEncoder", false);
}

ryxcommon::DS::BasePin* AacEncoderFilter::GetPin(int index) {
  if (index == 0) return &m_input;
  if (index == 1) return &m_output;
  return nullptr;
}

HRESULT AacEncoderFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == uuidof<IAacEncoderParameters>())
    return GetInterface(static_cast<IAacEncoderParameters*>(this), ppv);
  return BaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

// Checks the value completely before it stores anything, so a refusal leaves the pending set as it
// was.
HRESULT AacEncoderFilter::SetParameter(const GUID* parameter, VARIANT* value) {
  if (!parameter || !value || value->vt != VT_I4) return E_INVALIDARG;
  const auto found = std::find(std::begin(kParameters), std::end(kParameters), *parameter);
  if (found == std::end(kParameters)) return E_INVALIDARG;
  const int slot = int(found - std::begin(kParameters));
  const LONG number = value->lVal;
  if (slot == kSlotSpectralBandReplication || slot == kSlotParametricStereo) {
    if (number == 1) {
      m_log.Printf("HE-AAC (%s) is not available on this platform: only AAC-LC is encoded\n",
                   slot == kSlotParametricStereo ? "parametric stereo" : "spectral band replication");
      return E_NOTIMPL;
    }
    if (number != 0) return E_INVALIDARG;
  }
  // The table has 28 entries, so 0 to 27 pass and 28 does not. StartStreaming and OutputType index
  // the table with the stored value and rely on this check.
  if (slot == kSlotBitrateIndex && (number < 0 || number >= LONG(kAacBitratesKbps.size()))) return E_INVALIDARG;
  FilterLock lock(this);
  m_pending[std::size_t(slot)] = number;
  return S_OK;
}

HRESULT AacEncoderFilter::CommitParameters(VARIANT* reason) {
  if (reason) VariantInit(reason);
  FilterLock lock(this);
  // Copies the whole set at once. A stream already open keeps its rate, even across a flush,
  // because StartStreaming took its own copy in m_requestedBitRate.
  m_committed = m_pending;
  return S_OK;
}

int AacEncoderFilter::RequestedBitRate() {
  std::lock_guard<std::mutex> guard(m_streamLock);
  return m_streaming ? m_requestedBitRate : 0;
}

// Can be lower than RequestedBitRate, as the encoder reduces a rate it cannot reach at the sample
// rate.
int AacEncoderFilter::EncoderBitRate() {
  std::lock_guard<std::mutex> guard(m_streamLock);
  return m_streaming ? m_encoder.BitRate() : 0;
}

HRESULT AacEncoderFilter::StartStreaming() {
  const WAVEFORMATEX* wave = ryxcommon::DS::GetWaveFormat(m_input.ConnectionType());
  if (!wave) return VFW_E_NOT_CONNECTED;
  {
    std::lock_guard<std::mutex> guard(m_streamLock);
    m_channels = wave->nChannels;
    m_sampleRate = int(wave->nSamplesPerSec);
    m_requestedBitRate = kAacBitratesKbps[std::size_t(m_committed[kSlotBitrateIndex])] * 1000;
    const std::string error = OpenEncoder();
    if (!error.empty()) {
      m_log.Printf("%s\n", error.c_str());
      OutputDebugStringA(("AacEncoder: " + error + "\n").c_str());
      return E_FAIL;
    }
    m_allocator = m_output.AllocatorInUse();
    // Set only after the encoder has opened: until then Encode answers VFW_E_WRONG_STATE.
    m_streaming = true;
  }
  return BaseFilter::StartStreaming();
}

HRESULT AacEncoderFilter::Pause() {
  bool leavingRunning = false;
  {
    FilterLock lock(this);
    leavingRunning = State() == State_Running;
  }
  // The drain delivers as a Receive does, without the filter mutex: a multiplexer that gives a
  // sample of ours back while it holds its own lock takes that mutex through our allocator.
  if (leavingRunning) {
    // Finish closes the encoder, so Discard has to follow and open a new one; otherwise Encode
    // would refuse the samples that arrive while paused. A failed drain does not keep the filter
    // from pausing.
    Finish();
    Discard();
  }
  return BaseFilter::Pause();
}

HRESULT AacEncoderFilter::Stop() {
  // A delivery holds the stream lock while its buffers take the filter mutex: the stream ends
  // before BaseFilter::Stop takes that mutex, never while it holds it.
  EndStreaming();
  return BaseFilter::Stop();
}

void AacEncoderFilter::StopStreaming() {
  BaseFilter::StopStreaming();
  EndStreaming();
}

void AacEncoderFilter::EndStreaming() {
  // Decommitting first releases a delivery waiting for a buffer and fails its next one, so the
  // stream lock comes free.
  if (IMemAllocator* allocator = m_output.AllocatorInUse()) allocator->Decommit();
  std::lock_guard<std::mutex> guard(m_streamLock);
  // An Encode that was waiting for the lock sees this next and refuses its sample.
  m_streaming = false;
  m_encoder.Close();
  m_allocator.Reset();
  m_pcm.clear();
}

// Starts a new timeline: no buffered samples, frame count 0, and the next input sample sets the
// start time. Returns an empty text on success, else the reason. The caller holds the stream lock.
std::string AacEncoderFilter::OpenEncoder() {
  std::string error;
  m_pcm.clear();
  m_haveStart = false;
  m_framesOut = 0;
  if (m_encoder.Open(m_sampleRate, m_channels, m_requestedBitRate, &error)) return {};
  return "the AAC encoder refused " + std::to_string(m_sampleRate) + " Hz, " + std::to_string(m_channels) +
         " channel(s) at " + std::to_string(m_requestedBitRate) + " bit/s (" + error + ")";
}

// Buffers the sample, encodes the whole frames now available and sends their packets. A rest
// shorter than a frame waits for the next sample or for Finish. Samples during a flush are dropped
// with S_FALSE.
HRESULT AacEncoderFilter::Encode(IMediaSample* sample) {
  std::lock_guard<std::mutex> guard(m_streamLock);
  if (!m_streaming || !m_encoder.IsOpen()) return VFW_E_WRONG_STATE;
  if (m_flushing) return S_FALSE;
  // Only the first sample's time counts, or 0 if it has none; later output times follow from the
  // number of frames sent, so gaps between input times do not show in the output.
  if (!m_haveStart) {
    REFERENCE_TIME start = 0, stop = 0;
    if (FAILED(sample->GetTime(&start, &stop))) start = 0;
    m_firstStart = start;
    m_haveStart = true;
  }
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  // A negative length counts as empty, and an odd last byte is left out. 4096 bytes give 2048
  // values, one stereo frame.
  const std::size_t values = std::size_t(std::max<LONG>(sample->GetActualDataLength(), 0)) / 2;
  const std::size_t old = m_pcm.size();
  m_pcm.resize(old + values);
  for (std::size_t i = 0; i < values; ++i)
    m_pcm[old + i] = std::int16_t(data[2 * i] | (data[2 * i + 1] << 8));

  const std::size_t frameValues = std::size_t(lvvendor::AvAacEncoder::kFrameSamples * m_channels);
  std::size_t used = 0;
  std::vector<std::vector<std::uint8_t>> packets;
  // A stereo block of 4410 samples per channel is 8820 values: four frames use 8192 and 628 stay
  // behind.
  for (; m_pcm.size() - used >= frameValues; used += frameValues)
    if (!m_encoder.Encode(m_pcm.data() + used, lvvendor::AvAacEncoder::kFrameSamples, &packets)) return E_FAIL;
  m_pcm.erase(m_pcm.begin(), m_pcm.begin() + long(used));
  return Send(packets);
}

HRESULT AacEncoderFilter::Finish() {
  std::lock_guard<std::mutex> guard(m_streamLock);
  // With the encoder already closed, as in a Pause after the end of stream, there is nothing left
  // to drain.
  if (!m_streaming || !m_encoder.IsOpen() || m_flushing) return S_OK;
  std::vector<std::vector<std::uint8_t>> packets;
  const int frames = int(m_pcm.size()) / m_channels;
  bool ok = frames == 0 || m_encoder.Encode(m_pcm.data(), frames, &packets);
  // Drain stands before && so that it runs even if the last Encode failed; what came out is still
  // sent below.
  ok = m_encoder.Drain(&packets) && ok;
  m_pcm.clear();
  const HRESULT hr = Send(packets);
  // A drained encoder takes nothing more; it opens again at the next start or flush.
  m_encoder.Close();
  return ok ? hr : E_FAIL;
}

void AacEncoderFilter::Discard() {
  std::lock_guard<std::mutex> guard(m_streamLock);
  if (!m_streaming) return;
  const std::string error = OpenEncoder();
  if (!error.empty()) m_log.Printf("%s\n", error.c_str());
}

HRESULT AacEncoderFilter::Send(const std::vector<std::vector<std::uint8_t>>& packets) {
  for (const std::vector<std::uint8_t>& packet : packets) {
    ComPtr<IMediaSample> sample;
    // GetBuffer can wait until downstream returns a buffer; the Decommit in EndStreaming ends that
    // wait with an error, which goes back to the caller and drops the remaining packets.
    HRESULT hr = m_allocator ? m_allocator->GetBuffer(&sample.p(), nullptr, nullptr, 0) : VFW_E_NOT_CONNECTED;
    if (FAILED(hr)) return hr;
    if (LONG(packet.size()) > sample->GetSize()) return E_UNEXPECTED;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    std::memcpy(data, packet.data(), packet.size());
    sample->SetActualDataLength(LONG(packet.size()));
    // Frame n covers samples n x 1024 onwards from the first input sample.
    const std::int64_t frame = m_framesOut++;
    const std::int64_t samples = lvvendor::AvAacEncoder::kFrameSamples;
    // Times are in 100 ns units and computed from the frame number, so rounding does not add up:
    // with a first start of 0 at 44100 Hz, frame 0 ends and frame 1 starts at 232199, and frame 1
    // ends at 464399.
    REFERENCE_TIME start = m_firstStart + frame * samples * 10000000 / m_sampleRate;
    REFERENCE_TIME stop = m_firstStart + (frame + 1) * samples * 10000000 / m_sampleRate;
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    hr = m_output.Deliver(sample);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

AacEncoderFilter::Input::Input(AacEncoderFilter* filter) : InputPin(filter, u"Input"), m_owner(filter) {}

HRESULT AacEncoderFilter::Input::CheckMediaType(const AM_MEDIA_TYPE* type) {
  if (!type || type->majortype != MEDIATYPE_Audio || type->subtype != MEDIASUBTYPE_PCM)
    return VFW_E_TYPE_NOT_ACCEPTED;
  const WAVEFORMATEX* wave = ryxcommon::DS::GetWaveFormat(*type);
  if (!wave || wave->wFormatTag != WAVE_FORMAT_PCM || wave->wBitsPerSample != 16) return VFW_E_TYPE_NOT_ACCEPTED;
  // Encode reads tightly packed interleaved values, so a block must be 2 bytes per channel: 2 for
  // mono, 4 for stereo.
  if (wave->nChannels < 1 || wave->nChannels > 2 || wave->nBlockAlign != wave->nChannels * 2)
    return VFW_E_TYPE_NOT_ACCEPTED;
  if (std::find(std::begin(kSampleRates), std::end(kSampleRates), wave->nSamplesPerSec) == std::end(kSampleRates))
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT AacEncoderFilter::Input::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  return m_owner->Encode(sample);
}

HRESULT AacEncoderFilter::Input::EndOfStream() {
  // Drains first, so the last frames leave before the base class handles the end; the drain's
  // result does not stop it.
  m_owner->Finish();
  return InputPin::EndOfStream();
}

HRESULT AacEncoderFilter::Input::BeginFlush() {
  {
    std::lock_guard<std::mutex> guard(m_owner->m_streamLock);
    m_owner->m_flushing = true;
  }
  return InputPin::BeginFlush();
}

HRESULT AacEncoderFilter::Input::EndFlush() {
  // The flag falls only after the reopen: a sample let in earlier would be buffered and then
  // thrown away by Discard.
  m_owner->Discard();
  {
    std::lock_guard<std::mutex> guard(m_owner->m_streamLock);
    m_owner->m_flushing = false;
  }
  return InputPin::EndFlush();
}

AacEncoderFilter::Output::Output(AacEncoderFilter* filter)
    : OutputPin(filter, u"Output", &filter->m_input, false), m_owner(filter) {}

// Describes the output by a WAVEFORMATEX with the AudioSpecificConfig right behind it, as cbSize
// announces. For 44100 Hz stereo the config is the two bytes 0x12 0x10. Without an input
// connection the channels, rate and config size are 0.
MediaType AacEncoderFilter::Output::OutputType() const {
  const WAVEFORMATEX* input = ryxcommon::DS::GetWaveFormat(m_owner->m_input.ConnectionType());
  MediaType type;
  type.majortype = MEDIATYPE_Audio;
  type.subtype = kSubtypeAac;
  type.bFixedSizeSamples = FALSE;
  type.bTemporalCompression = FALSE;
  type.lSampleSize = 0;
  type.formattype = FORMAT_WaveFormatEx;
  std::uint8_t config[8] = {};
  const int configSize = input ? MakeAacAudioSpecificConfig(config, sizeof(config), 2, int(input->nSamplesPerSec),
                                                            input->nChannels, false, false)
                               : 0;
  const ULONG size = ULONG(sizeof(WAVEFORMATEX) + std::size_t(configSize));
  BYTE* block = ryxcommon::DS::AllocFormatBuffer(&type, size, true);
  std::memset(block, 0, size);
  WAVEFORMATEX wave{};
  wave.wFormatTag = kTagAac;
  wave.nChannels = input ? input->nChannels : 0;
  wave.nSamplesPerSec = input ? input->nSamplesPerSec : 0;
  // kbit/s times 1000 / 8: 128 gives 16000 bytes per second.
  wave.nAvgBytesPerSec = DWORD(kAacBitratesKbps[std::size_t(m_owner->m_committed[kSlotBitrateIndex])] * 125);
  wave.nBlockAlign = 1;
  wave.wBitsPerSample = 16;
  wave.cbSize = WORD(configSize);
  std::memcpy(block, &wave, sizeof(wave));
  std::memcpy(block + sizeof(wave), config, std::size_t(configSize));
  return type;
}

HRESULT AacEncoderFilter::Output::CheckMediaType(const AM_MEDIA_TYPE* type) {
  return type && m_owner->m_input.IsConnected() && AcceptsOutputType(*type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// Compares the tag, channels and sample rate with the input, since nothing here resamples or
// mixes. The bit rate and config bytes of the offered type are not compared.
bool AacEncoderFilter::Output::AcceptsOutputType(const AM_MEDIA_TYPE& type) {
  const WAVEFORMATEX* wave = ryxcommon::DS::GetWaveFormat(type);
  const WAVEFORMATEX* input = ryxcommon::DS::GetWaveFormat(m_owner->m_input.ConnectionType());
  return type.majortype == MEDIATYPE_Audio && type.subtype == kSubtypeAac && wave && input &&
         wave->wFormatTag == kTagAac && wave->nChannels == input->nChannels &&
         wave->nSamplesPerSec == input->nSamplesPerSec;
}

HRESULT AacEncoderFilter::Output::ProposeMediaType(const AM_MEDIA_TYPE* requested, MediaType* proposal) {
  if (requested) return OutputPin::ProposeMediaType(requested, proposal);
  *proposal = OutputType();
  return S_OK;
}

void AacEncoderFilter::Output::RebuildMediaTypes() {
  m_mediaTypes.clear();
  if (m_owner->m_input.IsConnected()) m_mediaTypes.push_back(OutputType());
}

// Raises the request to these minimums and keeps larger values. 1536 bytes hold the largest stereo
// frame, 6144 bits x 2 / 8; Send refuses a packet that does not fit its buffer.
void AacEncoderFilter::Output::DecideAllocatorProperties(ALLOCATOR_PROPERTIES& properties) {
  properties.cBuffers = std::max<LONG>(properties.cBuffers, 8);
  properties.cbBuffer = std::max(properties.cbBuffer, kMaxFrameBytes);
  properties.cbAlign = std::max<LONG>(properties.cbAlign, 1);
}
