// The H.264 encoder filter's input side: the frame checks, the output samples queued per
// stream, the encoders, the chunks that fill the samples, and the delivery thread.
#include <algorithm>
#include <climits>

#include "media/encoders/FilterH264Compressor.h"
#include "media/encoders/H264SliceClass.h"
#include "media/framework/MediaTypeFunctions.h"
#include "media/framework/Subtypes.h"
#include "platform/win32/Clock.h"

namespace ryxds {

using ryxcommon::DS::FilterLock;

namespace {

constexpr DWORD kStartDelivery = 1;
constexpr DWORD kStopDelivery = 2;
// The idle delivery thread waits on the wake event alone, so a stop request that finds it asleep
// is noticed at the latest when this timeout runs out.
constexpr DWORD kDeliveryWakeMs = 40;

// Reference times count units of 100 ns: 10,000,000 becomes 1.0.
double Seconds(REFERENCE_TIME time) { return static_cast<double>(time) / 10000000.0; }

LONGLONG Counter() {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

// The input FourCC of the transform, from the input's sub-type; 0 for one it cannot take.
FOURCC InputFourcc(REFGUID subtype) {
  // YUY2 and YUYV name the same packed layout, so both subtypes map to one FourCC.
  if (subtype == MEDIASUBTYPE_YV12) return MakeFourCC('Y', 'V', '1', '2');
  if (subtype == MEDIASUBTYPE_I420) return MakeFourCC('I', '4', '2', '0');
  if (subtype == MEDIASUBTYPE_YUY2 || subtype == ryxcommon::DS::FourccSubtype("YUYV")) return MakeFourCC('Y', 'U', 'Y', 'V');
  return 0;
}

// The bytes of a picture of the format at the size.
LONG FrameBytes(FOURCC fourcc, LONG width, LONG height) {
  // Packed 4:2:2 takes two bytes per pixel, the planar 4:2:0 formats one and a half: 320x240 gives
  // 153,600 or 115,200 bytes. An unknown format (0) is sized like the planar ones, and Transform
  // refuses it later.
  const LONG area = width * height;
  return fourcc == MakeFourCC('Y', 'U', 'Y', 'V') ? 2 * area : area + area / 2;
}

}  // namespace

// A frame that is dropped or refused before ProcessFrame still answers S_OK, so that upstream
// keeps sending. Errors come back only for a stopped filter and from ProcessFrame.
HRESULT FilterH264Compressor::ReceiveSample(IMediaSample* sample) {
  m_inputLog.Printf("Receive Called\n");
  ryxcommon::ExecutionTimer timer(m_inputLog, "Processing Time.");
  // Held for the whole frame: set_RuntimeBitRate and set_PreviewStream take the same lock, so the
  // rate and the requested preview stream cannot change halfway through.
  FilterLock lock(this);
  if (State() == State_Stopped) return VFW_E_WRONG_STATE;

  InterfaceArray input;
  // The first picture is required because its time, length and preroll flag stand for the whole
  // bundle.
  if (!ReadBundle(sample, &input) || input.count < 1 || !input.samples[0]) {
    m_inputLog.Printf("Warning! Sample without frame references dropped.\n");
    m_gate.CountDrop(0);
    return S_OK;
  }
  REFERENCE_TIME start = 0, stop = 0;
  if (FAILED(input.samples[0]->GetTime(&start, &stop))) {
    m_inputLog.Printf("Warning!! GetTime[%f] Failed.\n", Seconds(start));
  }
  const LONG length = input.samples[0]->GetActualDataLength();
  if (!AdmitFrame(m_gate, start, length, m_inputFrameRate)) return S_OK;
  EncoderOutputPin* first = Output(0);
  if (!first || !first->IsConnected()) {
    m_inputLog.Printf("Pin not connected.\n");
    m_gate.CountProcessed(start);
    return S_OK;
  }
  // Checked before a buffer is taken or a record queued, so an incomplete bundle leaves no stream
  // one record ahead of the others.
  if (!HasPictures(input)) {
    m_inputLog.Printf("Warning! Sample without a picture of every stream dropped.\n");
    m_gate.CountDrop(start);
    return S_OK;
  }
  const HRESULT hr = ProcessFrame(input, start, stop);
  // Failures are not counted here, because TakeOutputSamples and ProcessFrame have already counted
  // the drop.
  if (hr == S_OK || hr == S_FALSE) {
    m_inputLog.Printf(hr == S_OK ? "Returned successfully.\n" : "Returned unsuccessfully.\n");
    m_gate.CountProcessed(start);
  }
  return hr;
}

bool FilterH264Compressor::HasPictures(const InterfaceArray& input) {
  // Every open stream codes its own picture, at its own size.
  const FOURCC fourcc = InputFourcc(Input().ConnectionType().subtype);
  for (auto& [i, entry] : m_streams) {
    if (!entry->Active()) continue;
    // The count comes from the bundle and may exceed the array, hence the limit to its slots. A
    // stream beyond it has no picture and fails the check. A 640x480 YV12 stream needs at least
    // 460,800 bytes; a longer sample passes.
    IMediaSample* frame = i < std::min<LONG>(input.count, InterfaceArray::kSlots) ? input.samples[i] : nullptr;
    if (!frame || frame->GetActualDataLength() < FrameBytes(fourcc, m_sizes[i].width, m_sizes[i].height)) return false;
  }
  return true;
}

// Takes all output samples first, then tries for a preview buffer, and only then codes. A shortage
// of output buffers thus ends the frame before an encoder has seen it.
HRESULT FilterH264Compressor::ProcessFrame(const InterfaceArray& input, REFERENCE_TIME start, REFERENCE_TIME stop) {
  const bool preroll = input.samples[0]->IsPreroll() == S_OK;
  std::vector<ComPtr<IMediaSample>> outputs;
  // Priming goes with each opening of the encoders. m_restart is still set here, since Restart
  // clears it only later, inside Transform, so a reopen gets its own priming records ahead of this
  // frame's.
  HRESULT hr = TakeOutputSamples(start, stop, preroll, !m_primed || m_restart, outputs);
  if (FAILED(hr)) return hr;
  m_inputLog.Printf("Video In: st=%f, et=%f len_in =%d\n", Seconds(start), Seconds(stop),
                    static_cast<int>(input.samples[0]->GetActualDataLength()));

  const H264VideoSize& requested = m_sizes[std::clamp<LONG>(RequestedPreviewStream(), 0, kMaxStreams - 1)];
  ComPtr<IMediaSample> preview;
  // SwitchPreviewStream stands first in the condition, so it runs on every frame that gets this
  // far, whether or not a preview is connected.
  if (SwitchPreviewStream(requested.width, requested.height) && Preview().DownstreamInput() &&
      !Preview().DownstreamDiscards() && Preview().AllocatorInUse() && Preview().WantsSample()) {
    const bool skipped = !outputs.empty() && outputs[0] && outputs[0]->IsDiscontinuity() == S_OK;
    // Without waiting: when the preview has no free buffer, this frame is coded without one and
    // the outputs are not held up.
    const DWORD flags = AM_GBF_NOWAIT | (skipped ? AM_GBF_PREVFRAMESKIPPED : 0);
    if (FAILED(Preview().AllocatorInUse()->GetBuffer(&preview.p(), nullptr, nullptr, flags)))
      m_inputLog.Printf("Warning::pinPreview.m_pMemAllocator->GetBuffer Failed!!\n");
  }

  m_inputLog.Printf("transform called\n");
  hr = Transform(input, outputs, preview);
  m_inputLog.Printf("transform returned\n");
  if (FAILED(hr)) {
    m_inputLog.Printf("Returning from receive because transform failed.\n");
    m_gate.CountDrop(start);
    return hr;
  }
  // Spares the completed samples the rest of the thread's timeout.
  m_delivery.Wake();
  // A length of 0 means that the encoder wrote no picture for this frame, so there is nothing to
  // show.
  if (preview && preview->GetActualDataLength() > 0) Preview().HandOver(preview);
  return hr;
}

// Works in two passes: buffers for every active stream first, records afterwards. An early return
// releases the samples taken so far and leaves no priming record behind. Both lists are indexed by
// stream number, so the keys of m_streams must run from 0 without gaps; an inactive stream keeps a
// null entry.
HRESULT FilterH264Compressor::TakeOutputSamples(REFERENCE_TIME start, REFERENCE_TIME stop, bool preroll, bool prime,
                                                std::vector<ComPtr<IMediaSample>>& outputs) {
  outputs.assign(m_streams.size(), nullptr);
  std::vector<ComPtr<IMediaSample>> primers(m_streams.size());
  for (auto& [i, entry] : m_streams) {
    if (!entry->Active()) continue;
    EncoderOutputPin* pin = Output(i);
    if (!pin || !pin->DownstreamInput() || !pin->AllocatorInUse()) {
      m_inputLog.Printf("Returning from receive for runtime error\n");
      m_gate.CountDrop(start);
      return VFW_E_RUNTIME_ERROR;
    }
    // A priming frame needs two buffers per stream from the same allocator, the primer first.
    // GetBuffer waits here until one is free, so a delivery backlog slows the input down.
    for (ComPtr<IMediaSample>* taken : {prime ? &primers[std::size_t(i)] : nullptr, &outputs[std::size_t(i)]}) {
      if (!taken) continue;
      const HRESULT hr = pin->AllocatorInUse()->GetBuffer(&taken->p(), nullptr, nullptr, 0);
      if (FAILED(hr)) {
        m_inputLog.Printf("Returning from receive because getbuffer failed\n");
        m_gate.CountDrop(start);
        return hr;
      }
    }
    outputs[std::size_t(i)]->SetTime(&start, &stop);
    outputs[std::size_t(i)]->SetDiscontinuity(FALSE);
    outputs[std::size_t(i)]->SetPreroll(preroll);
  }
  if (!prime) return S_OK;
  // The records the encoders' decoder configurations fill, at the last frame's time; queued only
  // once every stream has its samples, so that each stream primes exactly once.
  REFERENCE_TIME last = m_gate.LastStart();
  // Taken only now, not around GetBuffer: the delivery thread needs this lock to collect samples
  // and so free the very buffers that the loop above may be waiting for.
  ryxcommon::OS::Lock streams(&m_streamLock);
  for (auto& [i, entry] : m_streams) {
    IMediaSample* primer = primers[std::size_t(i)];
    if (!primer) continue;
    primer->SetTime(&last, &last);
    primer->SetDiscontinuity(FALSE);
    primer->SetPreroll(FALSE);
    entry->Queue(primer, last, Counter());
  }
  // Set only when every stream has its primer; after an earlier failure the next frame primes
  // again.
  m_primed = true;
  return S_OK;
}

HRESULT FilterH264Compressor::Transform(const InterfaceArray& input, const std::vector<ComPtr<IMediaSample>>& outputs,
                                        IMediaSample* preview) {
  for (auto& [i, entry] : m_streams) {
    IMediaSample* output = outputs[static_cast<std::size_t>(i)];
    AM_MEDIA_TYPE* changed = nullptr;
    // A sample carries a media type only when the format has changed. It must be adopted before
    // the frame is coded, and the returned copy belongs to this code, which frees it.
    if (output && output->GetMediaType(&changed) == S_OK && changed) {
      Output(i)->AdoptConnectionType(*changed);
      ryxcommon::DS::DeleteMediaType(&changed);
    }
  }
  // Comes before this frame's outputs are queued, so the records waiting at the reopen are those
  // of earlier frames and the new primers.
  if (m_restart && FAILED(Restart())) {
    NotifyGraph(kEncoderFailure);
    return E_FAIL;
  }
  const FOURCC fourcc = InputFourcc(Input().ConnectionType().subtype);
  if (fourcc == 0) return E_FAIL;
  REFERENCE_TIME start = 0, stop = 0;
  const HRESULT timed = input.samples[0]->GetTime(&start, &stop);
  bool coded = true;
  for (auto& [i, entry] : m_streams) {
    IMediaSample* output = outputs[static_cast<std::size_t>(i)];
    if (!output) continue;
    {
      ryxcommon::OS::Lock streams(&m_streamLock);
      // Queued before EncodeFrame, because the chunk may come back during that call and OnChunk
      // needs a record to fill. The lock ends with this block, so the delivery thread can go on
      // collecting while the picture is coded.
      entry->Queue(output, start, Counter());
    }
    BYTE* pixels = nullptr;
    input.samples[i]->GetPointer(&pixels);
    BYTE* previewBuffer = nullptr;
    std::int32_t previewLength = 0;
    // Only the previewed stream's pictures are written back, whether or not this frame has a buffer.
    const bool previewStream = i == PreviewStream() && Preview().IsConnected() && !Preview().DownstreamDiscards();
    const bool previewed = preview && previewStream;
    if (previewed) {
      preview->GetPointer(&previewBuffer);
      previewLength = preview->GetSize();
    }
    // EncodeFrame stands left of the &&, so the remaining streams are still coded after one has
    // failed. With `coded` first, they would be skipped and fall out of step.
    coded = SUCCEEDED(entry->Encoder().EncodeFrame(pixels, m_sizes[i].width, m_sizes[i].height, fourcc,
                                                   previewBuffer, previewStream ? &previewLength : nullptr)) &&
            coded;
    if (previewed) {
      preview->SetActualDataLength(previewLength > 0 ? previewLength : 0);
      preview->SetSyncPoint(previewLength > 0);
    }
  }
  // A frame a stream could not code whole fails (and counts as dropped) rather than go out short.
  if (!coded) return E_FAIL;
  return SUCCEEDED(timed) ? S_OK : S_FALSE;
}

// Reopens every encoder although only stream 0's rate can change while running, because
// TakeOutputSamples has queued a priming record for each active stream. A failure returns with
// m_restart still set, so the next frame tries again.
HRESULT FilterH264Compressor::Restart() {
  for (auto& [i, entry] : m_streams) {
    CH264Encoder& encoder = entry->Encoder();
    encoder.Close();
    if (m_bitRates[i] <= 0) return E_FAIL;
    encoder.SetBitRate(m_bitRates[i]);
    if (FAILED(encoder.Open()) || FAILED(encoder.AllocatePictureSlots(m_pictureFormat))) return E_FAIL;
    {
      ryxcommon::OS::Lock streams(&m_streamLock);
      // The delivery thread reads the same records, hence the lock around this call alone and not
      // around the slow reopening.
      entry->CompleteWaiting();
    }
    m_inputLog.Printf("(After re-initing encoder)Pixel precision for motion search(Index %d) = %d\n", i + 1,
                      static_cast<int>(kestavc::ReadInt32(encoder.Settings(), kestavc::kPixelPrecision)));
  }
  m_restart = false;
  return S_OK;
}

void FilterH264Compressor::OnChunk(tUIDAndConfRecord stream, const tCallbackInfo& chunk) {
  if (State() == State_Stopped) return;
  // A configuration holds no slices and skips the test. A negative byte count becomes 0 first,
  // since the cast to an unsigned size would make it huge.
  if (!stream.isConfiguration &&
      ClassifySlices(chunk.data, static_cast<std::size_t>(std::max(chunk.byteCount, 0))) == H264SliceClass::kUnknown)
    return;
  ryxcommon::OS::Lock streams(&m_streamLock);
  // Looked up with find, because operator[] would insert an entry with a null pointer for an
  // unknown stream.
  const auto entry = m_streams.find(stream.streamNumber);
  if (entry == m_streams.end()) return;
  if (!entry->second->Fill(chunk.data, chunk.byteCount, stream.isConfiguration, Counter(), m_counterFrequency))
    m_outputLog.Printf("Stream[%d] chunk of %d bytes lost.\n", stream.streamNumber + 1, static_cast<int>(chunk.byteCount));
}

// ---- delivery ----

FilterH264Compressor::DeliveryThread::~DeliveryThread() {
  // The thread waits on this event, so it must have ended before the handle is closed.
  Stop();
  if (m_wake) CloseHandle(m_wake);
}

bool FilterH264Compressor::DeliveryThread::Start() {
  if (!m_wake || !Create()) return false;
  return CallWorker(kStartDelivery) == 0;
}

void FilterH264Compressor::DeliveryThread::Stop() {
  // Without a thread nobody would answer CallWorker.
  if (!ThreadExists()) return;
  CallWorker(kStopDelivery);
  Close();
}

// Runs in two phases: until the start request it only answers requests, then it alternates between
// checking for a request and one delivery pass. A stop therefore takes effect between passes,
// never in the middle of one.
DWORD FilterH264Compressor::DeliveryThread::ThreadProc() {
  for (DWORD code = GetRequest(); code != kStartDelivery; code = GetRequest()) {
    Reply(code == kStopDelivery ? 0 : E_UNEXPECTED);
    if (code == kStopDelivery) return 0;
  }
  Reply(0);
  while (true) {
    DWORD code = 0;
    if (CheckRequest(&code)) {
      Reply(code == kStopDelivery ? 0 : E_UNEXPECTED);
      if (code == kStopDelivery) return 0;
      continue;
    }
    // A pass that sent something is followed by another at once. The event resets itself only when
    // a wait takes it, so a Wake during a pass is not lost: the next wait returns immediately.
    if (!DeliverReady()) WaitForSingleObject(m_wake, kDeliveryWakeMs);
  }
}

// Collects under the stream lock but delivers after releasing it, so that a slow downstream filter
// does not keep the receiving thread from queueing and filling records.
bool FilterH264Compressor::DeliveryThread::DeliverReady() {
  std::map<int, std::vector<H264StreamEntry::Delivery>> collected;
  int count = 0;
  {
    ryxcommon::OS::Lock streams(&m_filter->m_streamLock);
    // The starting value of a minimum, and still there afterwards if no stream is active. With 3,
    // 1 and 2 samples ready, each stream sends 1; with one stream at 0, nobody sends.
    count = INT_MAX;
    for (auto& [i, entry] : m_filter->m_streams) {
      // A stream whose encoder did not open sends nothing and holds back no one.
      if (!entry->Active()) continue;
      count = std::min(count, entry->ReadyCount());
      if (count == 0) break;
    }
    if (count == INT_MAX || count == 0) return false;
    for (auto& [i, entry] : m_filter->m_streams) entry->Collect(count, collected[i]);
  }
  for (auto& [i, samples] : collected) {
    EncoderOutputPin* pin =
        i < static_cast<int>(m_filter->m_deliveryPins.size()) ? m_filter->m_deliveryPins[static_cast<std::size_t>(i)] : nullptr;
    for (H264StreamEntry::Delivery& delivery : samples) {
      if (pin && pin->IsConnected()) {
        REFERENCE_TIME start = 0, stop = 0;
        // Read before Deliver, since downstream may change the sample.
        delivery.sample->GetTime(&start, &stop);
        const LONG length = delivery.sample->GetActualDataLength();
        pin->Deliver(delivery.sample);
        m_filter->m_outputLog.Printf("Stream[%d] Video Out: st=%f, et=%f len_out =%d Time Taken=%.6f\n", i + 1,
                                     Seconds(start), Seconds(stop), static_cast<int>(length), delivery.secondsTaken);
      }
      // Released one by one, sent or not, so that a buffer returns to its allocator early; the
      // receiving thread may be waiting for it.
      delivery.sample.Reset();
    }
  }
  return true;
}

}  // namespace ryxds
