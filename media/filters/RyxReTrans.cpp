/*
 * Carries 16-bit PCM audio through per-channel float resampling engines in a DirectShow filter.
 * Receive drives the path: it checks a sample, has ResampleBuffer convert it and leave the results
 * in the slots' output buffers, then has Deliver turn those back into PCM and cut them to the size
 * of the downstream allocator's buffers. The slots are the state the pins and the filter share:
 * StartStreaming builds them, a media type change rebuilds them and StopStreaming clears them.
 * Deliver reads the slot count to decide which engine feeds which output channel.
 */
#include "media/filters/RyxReTrans.h"

#include <algorithm>
#include <climits>

#include "media/filters/PcmConversions.h"
#include "media/framework/Assertion.h"
#include "platform/dshow/Guids.h"

namespace RyxReTrans {

using ryxcommon::DS::FilterLock;

namespace {

constexpr CLSID kClassId = GuidFromText("{B283C84E-BF89-4E64-A26C-97649E89F298}");
constexpr CLSID kPageClassId = GuidFromText("{F9D8BA64-F07A-40FE-A9DE-5E4A5F7CC49D}");
constexpr int kFilterOrder = 29;

// REFERENCE_TIME counts 100 ns units, so 25000000 gives 2.5 seconds.
double Seconds(REFERENCE_TIME time) { return static_cast<double>(time) / 10000000.0; }

bool MonoOrStereo(const WAVEFORMATEX& format) { return format.nChannels == 1 || format.nChannels == 2; }

}  // namespace

// ---- input pin ----

Inpin::Inpin(Filter* filter) : PcmInputPin(filter, kPageClassId), m_owner(filter) {}

bool Inpin::AcceptsFormat(const WAVEFORMATEX& format) const { return MonoOrStereo(format); }

void Inpin::StartLog() {
  m_seen = false;
  m_log.Open("resampler.txt", u"Audio/Resampler", false);
  const WAVEFORMATEX* format = Format();
  m_log.Printf("Sample Rate=%d", format ? static_cast<int>(format->nSamplesPerSec) : 0);
}

// The checks run from cheap to costly, and the engines see nothing until the last one passes, so a
// sample turned away leaves their history untouched.
HRESULT Inpin::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  FilterLock lock(m_filter);
  if (m_filter->State() == State_Stopped) return VFW_E_WRONG_STATE;
  const HRESULT carried = TakeSampleType(sample);
  if (FAILED(carried)) {
    m_log.Printf("PCM-in refused: the sample carries a media type the filter cannot take");
    return carried;
  }
  // Only S_OK rebuilds the engines; another success code keeps them running with their history.
  if (carried == S_OK) {
    // The engines' history is lost; their delay is dropped again only before the first sample.
    m_owner->DestroyResamplers();
    m_owner->CreateResamplers(!m_seen);
  }
  // This comes before the time and length checks, so even a sample that is then refused or empty
  // counts as the first one.
  if (!m_seen) {
    m_seen = true;
    // The atomic pointer is loaded once into a local, so the sink tested for null is the one
    // called even if SetFirstSampleSink swaps it meanwhile.
    if (quenmark::functor::FunctorImpl* sink = m_owner->m_firstSampleSink) (*sink)(true);
  }

  ryxcommon::ExecutionTimer timer(m_log, "Processing Time");
  IMemInputPin* downstream = m_owner->m_output.DownstreamInput();
  // With nothing connected downstream the sample is swallowed under a success code.
  if (!downstream) return S_FALSE;
  REFERENCE_TIME start = 0, stop = 0;
  const HRESULT timed = sample->GetTime(&start, &stop);
  if (FAILED(timed)) return timed;
  if (!(start < stop)) return VFW_E_START_TIME_AFTER_END;
  const LONG length = sample->GetActualDataLength();
  BYTE* data = nullptr;
  if (length <= 0 || FAILED(sample->GetPointer(&data)) || !data) return S_OK;

  const WAVEFORMATEX* in = Format();
  const WAVEFORMATEX* out = m_owner->m_output.Format();
  if (!in || !out || m_owner->m_slots.empty()) return E_UNEXPECTED;
  // Two bytes per channel; the division drops a trailing partial frame, so 4410 stereo bytes give
  // 1102 frames and the last 2 bytes are ignored.
  const int frames = length / (in->nChannels * 2);
  m_log.Printf("PCM-in st=%f et=%f len_in=%d samples_in=%d", Seconds(start), Seconds(stop), static_cast<int>(length),
               frames);
  // A preroll sample is resampled like any other: the engines' history stays continuous.
  const int produced = m_owner->ResampleBuffer(reinterpret_cast<const int16_t*>(data), frames, in->nChannels,
                                               out->nChannels);
  return Deliver(downstream, m_owner->m_output.AllocatorInUse(), produced, out->nChannels, start, stop,
                 sample->IsDiscontinuity() == S_OK);
}

// Writes the slots' outputs into as many allocator buffers as they need, and stops at the first
// failing GetBuffer with the earlier pieces already sent.
HRESULT Inpin::Deliver(IMemInputPin* downstream, IMemAllocator* allocator, int frames, int channels,
                       REFERENCE_TIME start, REFERENCE_TIME stop, bool discontinuity) {
  if (frames <= 0) return S_OK;
  if (!allocator) return VFW_E_NOT_CONNECTED;
  const LONG frameBytes = channels * 2;
  const REFERENCE_TIME span = stop - start;
  for (int done = 0; done < frames;) {
    ComPtr<IMediaSample> buffer;
    const HRESULT hr = allocator->GetBuffer(&buffer.p(), nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* data = nullptr;
    buffer->GetPointer(&data);
    const int room = buffer->GetSize() / frameBytes;
    // A buffer too small for one frame would never make progress.
    if (room <= 0 || !data) return E_UNEXPECTED;
    const int count = std::min(room, frames - done);
    auto* pcm = reinterpret_cast<int16_t*>(data);
    for (int c = 0; c < channels; ++c) {
      // Two slots hold left and right; a single slot is read for every output channel, which is
      // how mono input fills both sides of a stereo output.
      const Filter::Slot& slot = m_owner->m_slots[m_owner->m_slots.size() == 2 ? static_cast<size_t>(c) : 0];
      FloatToPcm16(slot.output.data() + done, 1, pcm + c, channels, count);
    }
    buffer->SetActualDataLength(count * frameBytes);
    // Times in proportion to the frames each piece holds.
    REFERENCE_TIME pieceStart = start + span * done / frames;
    // Computed from the running total, not from the piece length, so rounding never adds up: each
    // stop is the next start and the last is exactly stop. With 1000 frames over 100000 units and
    // room for 400, the pieces end at 40000, 80000 and 100000.
    REFERENCE_TIME pieceStop = start + span * (done + count) / frames;
    buffer->SetTime(&pieceStart, &pieceStop);
    // Allocator samples are reused, so each property is set explicitly here instead of relying on
    // what an earlier use left.
    buffer->SetMediaTime(nullptr, nullptr);
    buffer->SetMediaType(nullptr);
    buffer->SetPreroll(FALSE);
    buffer->SetSyncPoint(TRUE);
    buffer->SetDiscontinuity(discontinuity && done == 0);
    m_log.Printf("PCM-out st=%f et=%f samples_out=%d", Seconds(pieceStart), Seconds(pieceStop), count);
    downstream->Receive(buffer);
    done += count;
  }
  return S_OK;
}

// ---- output pin ----

Outpin::Outpin(Filter* filter, Inpin* input) : PcmOutputPin(filter, input, kPageClassId, true) {}

bool Outpin::AcceptsFormat(const WAVEFORMATEX& format) const {
  return MonoOrStereo(format) && format.wBitsPerSample == 16 && format.nSamplesPerSec > 0;
}

// ---- filter ----

HRESULT Filter::CreateInstance(LONG* objectCounter, IUnknown* outer, REFIID riid, void** ppv) {
  return ryxcommon::DS::CreateFilter<Filter>(objectCounter, outer, riid, ppv);
}

Filter::Filter(IUnknown* outer, LONG* objectCounter) : BaseFilter(outer, objectCounter, kClassId) {}

HRESULT Filter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IRetrans) return GetInterface(static_cast<IRetrans*>(this), ppv);
  return BaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

ryxcommon::DS::BasePin* Filter::GetPin(int index) {
  if (index == 0) return &m_input;
  if (index == 1) return &m_output;
  return nullptr;
}

HRESULT Filter::SetParameter(double value) {
  // Written as a negated comparison so that NaN is turned away along with zero and negative
  // values.
  if (!(value > 0)) return S_FALSE;
  m_parameter = value;
  return S_OK;
}

HRESULT Filter::SetFirstSampleSink(quenmark::functor::FunctorImpl* sink) {
  m_firstSampleSink = sink;
  return S_OK;
}

HRESULT Filter::StartStreaming() {
  CreateResamplers(true);
  m_input.StartLog();
  const HRESULT hr = BaseFilter::StartStreaming();
  // A failed base start destroys the engines before returning, so no slots outlive it.
  LV_ASSERT_OR_RETURN(SUCCEEDED(hr), (DestroyResamplers(), hr));
  return S_OK;
}

void Filter::StopStreaming() {
  DestroyResamplers();
  BaseFilter::StopStreaming();
}

// Without two usable formats m_slots stays empty, which Receive reports as E_UNEXPECTED.
void Filter::CreateResamplers(bool drop) {
  m_slots.clear();
  const WAVEFORMATEX* in = m_input.Format();
  const WAVEFORMATEX* out = m_output.Format();
  if (!in || !out || !MonoOrStereo(*in) || !MonoOrStereo(*out)) return;
  // Only stereo to stereo needs two engines: stereo to mono is mixed before resampling, and mono
  // to stereo is duplicated after it.
  const int engines = in->nChannels == 2 && out->nChannels == 2 ? 2 : 1;
  for (int index = 0; index < engines; ++index) {
    Slot slot;
    slot.engine = std::make_unique<Resample>();
    slot.engine->SetIntegerRates(static_cast<int>(in->nSamplesPerSec), static_cast<int>(out->nSamplesPerSec));
    slot.engine->SetOrder(kFilterOrder);
    slot.engine->Init();
    // One second of each.
    slot.input.resize(in->nSamplesPerSec);
    slot.output.resize(out->nSamplesPerSec);
    slot.dropLeft = drop ? slot.engine->GetDelay() : 0;
    m_slots.push_back(std::move(slot));
  }
}

void Filter::DestroyResamplers() { m_slots.clear(); }

// Buffers only grow. At 48000 Hz in, a slot starts with 48000 input floats, so a 60000-frame
// sample enlarges it to at least 60000.
void Filter::GrowBuffers(int size, int frames) {
  const size_t input = static_cast<size_t>(std::max(size, frames));
  for (Slot& slot : m_slots) {
    if (slot.input.size() < input) {
      slot.input.resize(input);
      m_input.m_log.Printf("Adjusting input buffer to new size=%d", static_cast<int>(input));
    }
    if (slot.output.size() < static_cast<size_t>(size)) {
      slot.output.resize(static_cast<size_t>(size));
      m_input.m_log.Printf("Adjusting output buffer to new size=%d", size);
    }
  }
}

// Needs at least one slot, which Receive checks first. The first engine's MaxOutput serves both,
// since they share rates and order.
int Filter::ResampleBuffer(const int16_t* pcm, int frames, int channelsIn, int channelsOut) {
  GrowBuffers(m_slots.front().engine->MaxOutput(frames), frames);
  int produced = INT_MAX;
  for (size_t c = 0; c < m_slots.size(); ++c) {
    Slot& slot = m_slots[c];
    if (channelsIn == 2 && channelsOut == 1)
      Pcm16StereoToMonoFloat(pcm, slot.input.data(), frames);
    else
      Pcm16ToFloat(pcm + c, channelsIn, slot.input.data(), 1, frames);
    int written = slot.engine->ProcessInput(slot.input.data(), slot.output.data(), frames);
    if (slot.dropLeft > 0) {
      // The delay may span several buffers: with 14 left and 10 written, all 10 go and 4 remain
      // for the next call.
      const int dropped = std::min(slot.dropLeft, written);
      std::copy(slot.output.begin() + dropped, slot.output.begin() + written, slot.output.begin());
      written -= dropped;
      slot.dropLeft -= dropped;
      m_input.m_log.Printf("Invalid samples=%d", dropped);
    }
    if (channelsIn != 1 || channelsOut != 1) m_input.m_log.Printf("outSamples=%d", written);
    // The shortest channel sets the count, so Deliver never reads past what an engine wrote.
    produced = std::min(produced, written);
  }
  return produced;
}

}  // namespace RyxReTrans
