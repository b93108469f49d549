/*
 * Forwards PCM samples downstream and puts silence in front of one that starts too late. Receive
 * does the work on the streaming thread: it checks the sample's type, copies the connection under
 * the filter lock, measures the gap from m_lastStop, lets FillSilence deliver the missing frames,
 * then passes the sample on. StartStreaming has to come first, since it re-arms the start callback
 * and opens the log that Receive writes to.
 */
#include "media/framework/AudioFiller.h"

#include <algorithm>
#include <cstring>

#include "platform/dshow/Guids.h"

namespace AudioFiller {

using ryxcommon::DS::FilterLock;

namespace {

constexpr CLSID kClassId = GuidFromText("{FAA6F35C-B728-4C60-8102-E125CA510E5A}");
constexpr CLSID kPageClassId = GuidFromText("{F9D8BA64-F07A-40FE-A9DE-5E4A5F7CC49D}");

// Reference time counts units of 100 ns, so 500000 is 0.05 s.
double Seconds(REFERENCE_TIME time) { return static_cast<double>(time) / 10000000.0; }

}  // namespace

// ---- input pin ----

Inpin::Inpin(Filter* filter) : PcmInputPin(filter, kPageClassId), m_owner(filter) {}

void Inpin::OpenLog() {
  m_log.Open("filler.txt", u"Audio\\Filler", false);
  // There may be no format yet; the log then shows a rate of 0.
  const WAVEFORMATEX* format = Format();
  m_log.Printf("Sample Rate=%d", format ? static_cast<int>(format->nSamplesPerSec) : 0);
}

HRESULT Inpin::FillSilence(IMemInputPin* downstream, IMemAllocator* allocator, const WAVEFORMATEX& format,
                           LONGLONG count, bool discontinuity) {
  if (!allocator) return VFW_E_NOT_CONNECTED;
  // Bytes per frame, one sample for each channel: 2 channels of 16 bits give 4.
  const LONG frame = format.nChannels * format.wBitsPerSample / 8;
  REFERENCE_TIME fillStart = m_lastStop;
  while (count > 0) {
    ComPtr<IMediaSample> buffer;
    const HRESULT hr = allocator->GetBuffer(&buffer.p(), nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* data = nullptr;
    buffer->GetPointer(&data);
    // The silence is split over as many buffers as it needs. With 4-byte frames and 4096-byte
    // buffers, 2400 frames go out as 1024, 1024 and 352.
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
    // Times, type and flags are all set or cleared here, so nothing depends on what the allocator
    // leaves in a buffer.
    buffer->SetMediaTime(nullptr, nullptr);
    buffer->SetMediaType(nullptr);
    buffer->SetPreroll(FALSE);
    buffer->SetSyncPoint(TRUE);
    buffer->SetDiscontinuity(discontinuity);
    m_log.Printf("PCM-out[Filler] st=%f et=%f samples_out=%d", Seconds(fillStart), Seconds(fillStop),
                 static_cast<int>(frames));
    downstream->Receive(buffer);
    // Each buffer starts exactly where the one before stopped, so the silence has no holes of its
    // own.
    fillStart = fillStop;
  }
  return S_OK;
}

HRESULT Inpin::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  HRESULT hr = TakeSampleType(sample);
  if (FAILED(hr)) {
    m_log.Printf("PCM-in refused: the sample carries a media type the filter cannot take");
    return hr;
  }
  // exchange returns the old value, so only the first accepted sample after ClearStarted makes the
  // call. It happens even when nothing is connected downstream.
  if (!m_started.exchange(true)) {
    // The pointer is loaded once, so a concurrent SetStartCallback cannot turn it null between the
    // test and the call.
    if (quenmark::functor::FunctorImpl* callback = m_owner->m_callback) (*callback)(true);
  }

  ComPtr<IMemInputPin> downstream;
  ComPtr<IMemAllocator> allocator;
  WAVEFORMATEX format{};
  {
    // Pointers and format are copied so that the lock is released before the calls downstream,
    // which may block.
    FilterLock lock(m_filter);
    downstream = m_owner->m_output.DownstreamInput();
    allocator = m_owner->m_output.AllocatorInUse();
    if (const WAVEFORMATEX* connected = Format()) format = *connected;
  }
  if (!downstream) return S_FALSE;
  if (format.nChannels == 0 || format.nSamplesPerSec == 0) return VFW_E_TYPE_NOT_ACCEPTED;

  REFERENCE_TIME start = 0, stop = 0;
  // A sample without times becomes 0 to 0 and is refused by the next test, like an empty or
  // reversed range.
  if (FAILED(sample->GetTime(&start, &stop))) start = stop = 0;
  if (start >= stop) return VFW_E_START_TIME_AFTER_END;
  const bool discontinuity = sample->IsDiscontinuity() == S_OK;
  const LONG frame = format.nChannels * format.wBitsPerSample / 8;
  const int samplesIn = sample->GetActualDataLength() / frame;
  m_log.Printf("PCM-in st=%f et=%f samples_in=%d", Seconds(start), Seconds(stop), samplesIn);

  // m_lastStop begins at 0, so a first sample stamped later than the threshold gets silence from
  // time zero. Samples that touch or overlap the previous one skip the fill.
  if (start > m_lastStop) {
    const double gap = Seconds(start - m_lastStop);
    if (gap >= m_threshold) {
      // A gap of 0.25 s at 44100 Hz gives 11025 frames, which the next line makes even: 11024.
      LONGLONG count = static_cast<LONGLONG>(gap * format.nSamplesPerSec);
      count -= count % 2;
      // A jump of the time stamps must not make the streaming thread write unbounded silence.
      const LONGLONG most = static_cast<LONGLONG>(kMaxFillSeconds) * format.nSamplesPerSec;
      if (count > most) {
        m_log.Printf("PCM gap of %f s at st=%f: only %d s filled", gap, Seconds(start), kMaxFillSeconds);
        count = most;
      }
      // On failure the sample is not forwarded and m_lastStop stays, so the next sample measures
      // its gap from the same point.
      hr = FillSilence(downstream, allocator, format, count, discontinuity);
      if (FAILED(hr)) return hr;
    }
  }

  ryxcommon::ExecutionTimer timer(m_log, "Processing Time");
  downstream->Receive(sample);
  m_log.Printf("PCM-out st=%f et=%f samples_out=%d", Seconds(start), Seconds(stop), samplesIn);
  // Taken from the sample and not from the end of the silence, so frames lost to rounding or to
  // the cap do not add up over later gaps.
  m_lastStop = stop;
  return S_OK;
}

// ---- output pin ----

Outpin::Outpin(Filter* filter, Inpin* input) : PcmOutputPin(filter, input, kPageClassId, false) {}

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
  // Written as a negation so that NaN is refused too; seconds <= 0 would let it through.
  if (!(seconds > 0)) return S_FALSE;
  m_input.SetFillThreshold(seconds);
  return S_OK;
}

HRESULT Filter::SetStartCallback(quenmark::functor::FunctorImpl* callback) {
  // Only the pointer is kept. The callback object must outlive its registration and any call still
  // running on the streaming thread.
  m_callback = callback;
  return S_OK;
}

HRESULT Filter::StartStreaming() {
  // Pause and Run come here only from the stopped state, so the start callback fires again after a
  // stop but not after a mere pause.
  m_input.ClearStarted();
  m_input.OpenLog();
  // A failed commit is not reported: the fill then fails on its first buffer.
  BaseFilter::StartStreaming();
  return S_OK;
}

}  // namespace AudioFiller
