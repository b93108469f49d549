/*
 * Codes one bundle of raw pictures into several VP6 outputs, on the thread that brings the bundle.
 * The streams are divided into groups, and each group has one worker: an encoder plus the event it
 * signals. Starting creates, configures and opens the workers; each received frame then takes its
 * output buffers, has all groups coded, waits for them, renders the preview and delivers. Groups
 * and workers are matched by index, and the list of output samples runs group by group, entry by
 * entry, an order that every loop over it must keep.
 */
#include "media/encoders/FilterVP62Pyrel8E.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "media/framework/MediaTypeFunctions.h"
#include "media/framework/Subtypes.h"
#include "media/framework/VideoInfo.h"
#include "platform/dshow/GraphInterfaces.h"

namespace ryxds {

using ryxcommon::DS::FilterLock;
using ryxcommon::DS::MediaType;

namespace {

// Stands for "no key frame yet", since 0 is a valid time. Test for it before subtracting: a time
// minus this value overflows.
constexpr REFERENCE_TIME kUnset = std::numeric_limits<REFERENCE_TIME>::min();
constexpr double kSecond = 10000000.0;
constexpr DWORD AM_GBF_NOTASYNCPOINT = 4;
constexpr DWORD AM_GBF_PREVDISCONTINUITY = 1;

const GUID kFlv4 = ryxcommon::DS::FourccSubtype("FLV4");
const GUID kFlv5 = ryxcommon::DS::FourccSubtype("FLV5");

double Seconds(REFERENCE_TIME time) { return static_cast<double>(time) / kSecond; }

// A type without a bitmap header leaves the record at its defaults.
Vp6FormatRecord FormatOf(const AM_MEDIA_TYPE& type) {
  Vp6FormatRecord record;
  if (const BITMAPINFOHEADER* header = ryxcommon::DS::GetBitmapInfoHeader(&type)) record.header = *header;
  return record;
}

}  // namespace

HRESULT FilterVP62Pyrel8E::CreateInstance(LONG* objectCounter, IUnknown* outer, REFIID riid, void** ppv) {
  return ryxcommon::DS::CreateFilter<FilterVP62Pyrel8E>(objectCounter, outer, riid, ppv);
}

FilterVP62Pyrel8E::FilterVP62Pyrel8E(IUnknown* outer, LONG* objectCounter)
    : EncoderFilter(outer, objectCounter, kClassId),
      m_lastKeyFrameTime(kUnset),
      m_persist(kPersistedSize, [this](BYTE* block) { Store(block); }, [this](const BYTE* block) { Restore(block); }) {
  // Each stream starts with a usable quality and size, so one that is never set can still be
  // offered and configured.
  std::fill(std::begin(m_qualities), std::end(m_qualities), 45);
  std::fill(std::begin(m_sizes), std::end(m_sizes), Vp6StreamSize{320, 240});
  m_stored.frameRateDenominator = 1;
  m_log.Open("Vp6Encoder.txt", u"Video\\VP6", false);
  InitializePins();
}

// Covers a filter destroyed without a stop; with no workers left the call does nothing.
FilterVP62Pyrel8E::~FilterVP62Pyrel8E() { CloseWorkers(); }

// Each interface is cast explicitly, because the object has several bases and the cast selects the
// right one's pointer. The older IID_IVP62Pyrel8E is answered with IVP62Pyrel8E2, which must
// therefore keep beginning with the older interface's methods, in their order.
HRESULT FilterVP62Pyrel8E::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IPersistStream) return GetInterface(static_cast<IPersistStream*>(this), ppv);
  if (riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  if (riid == IID_IAMVideoCompression) return GetInterface(static_cast<IAMVideoCompression*>(this), ppv);
  if (riid == IID_IAMStreamConfig) return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
  if (riid == uuidof<IVP62Pyrel8E2>() || riid == IID_IVP62Pyrel8E)
    return GetInterface(static_cast<IVP62Pyrel8E2*>(this), ppv);
  if (riid == uuidof<IVP62Pyrel8Prop>()) return GetInterface(static_cast<IVP62Pyrel8Prop*>(this), ppv);
  return EncoderFilter::NonDelegatingQueryInterface(riid, ppv);
}

// ---- media types ----

std::vector<MediaType> FilterVP62Pyrel8E::InputMediaTypes() {
  std::vector<MediaType> types;
  for (const GUID& subtype : {MEDIASUBTYPE_YV12, MEDIASUBTYPE_I420, MEDIASUBTYPE_YUY2, MEDIASUBTYPE_UYVY,
                              MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32, MEDIASUBTYPE_YVU9})
    types.push_back(EmptyVideoType(subtype));
  return types;
}

std::vector<MediaType> FilterVP62Pyrel8E::OutputMediaTypes() { return TypesAtInputSize({kFlv4, kFlv5}, false); }

std::vector<MediaType> FilterVP62Pyrel8E::PreviewMediaTypes() {
  return TypesAtInputSize({MEDIASUBTYPE_YV12, MEDIASUBTYPE_RGB32, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_YUY2,
                           MEDIASUBTYPE_UYVY, MEDIASUBTYPE_I420},
                          true);
}

bool FilterVP62Pyrel8E::AcceptsOutputType(int, const AM_MEDIA_TYPE& type, bool) {
  // Neither the stream nor the connecting flag matters: each output is judged by the first pin's
  // list of types and must have the connected input's dimensions.
  const MediaType& input = Input().ConnectionType();
  EncoderOutputPin* first = Output(0);
  return Input().IsConnected() && Input().CheckMediaType(&input) == S_OK && first && first->CheckMediaType(&type) == S_OK &&
         ryxcommon::DS::GetVideoWidth(&type) == ryxcommon::DS::GetVideoWidth(&input) &&
         ryxcommon::DS::GetVideoHeight(&type) == ryxcommon::DS::GetVideoHeight(&input);
}

MediaType FilterVP62Pyrel8E::BuildOutputType(int stream) {
  // A stream number out of range falls back to stream 0's size.
  const Vp6StreamSize size = stream >= 0 && stream < vp6::kMaxOutputStreams ? m_sizes[stream] : m_sizes[0];
  return MediaType(m_alpha ? kFlv5 : kFlv4, size.width, size.height,
                   ryxcommon::DS::GetAvgTimePerFrame(&Input().ConnectionType()));
}

bool FilterVP62Pyrel8E::AcceptsPreviewType(const AM_MEDIA_TYPE& type, bool connecting) {
  const MediaType& input = Input().ConnectionType();
  if (!Input().IsConnected() || Input().CheckMediaType(&input) != S_OK || Preview().CheckMediaType(&type) != S_OK)
    return false;
  const LONG width = ryxcommon::DS::GetVideoWidth(&input), height = ryxcommon::DS::GetVideoHeight(&input);
  // While connecting, the input is compared with the size set for the preview stream, and the
  // proposed type's own size is not looked at. Later changes are compared with the input directly.
  if (connecting) {
    const Vp6StreamSize& preview = m_sizes[std::clamp<LONG>(PreviewStream(), 0, vp6::kMaxOutputStreams - 1)];
    return width == preview.width && height == preview.height;
  }
  return width == ryxcommon::DS::GetVideoWidth(&type) && height == ryxcommon::DS::GetVideoHeight(&type);
}

// ---- start and stop ----

HRESULT FilterVP62Pyrel8E::StartStreaming() {
  m_log.Printf("No of streams=%d\n", m_streamCount);
  m_gate.Reset();
  EncoderOutputPin* first = Output(0);
  // Tested before anything is created, so this exit has nothing to undo.
  if (!first || !first->IsConnected()) return VFW_E_NOT_CONNECTED;
  TakeHandover();
  // Configure and CloseWorkers take this lock again on the same thread, so it must remain one that
  // a thread can enter repeatedly.
  ryxcommon::OS::Lock groups(&m_groupsLock);
  // Never grouped: the stream table as it stands.
  if (m_groups.empty()) m_groups = GroupStreams(m_streamCount, m_sizes, m_bitRates);
  for (int g = 0; g < static_cast<int>(m_groups.size()); ++g) {
    Worker& worker = m_workers[g];
    worker.event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // The encoder receives the address of the event. A std::map leaves its elements in place while
    // others are added; a container that moves them would break that address.
    worker.encoder = std::make_unique<CRyxVp6Encoder>(g, &worker.event, &m_log);
    worker.encoder->SetDriverProc(m_driverProc);
  }
  // Needs all workers to exist, and must precede the loop below, which uses the input and output
  // formats it fills in.
  Configure();
  m_reconfigurePending = false;
  for (auto& [g, worker] : m_workers) {
    Vp6FormatRecord input = m_inputFormat;
    // The workers share one input format except for the size, which is the group's own.
    input.header.biWidth = m_groups[static_cast<std::size_t>(g)].width;
    input.header.biHeight = m_groups[static_cast<std::size_t>(g)].height;
    worker.encoder->SetInputFormat(input);
    worker.encoder->SetOutputFormats(m_outputFormat);
    // A worker that cannot code leaves the filter stopped.
    HRESULT hr = worker.encoder->Create() ? worker.encoder->Open() : E_FAIL;
    if (FAILED(hr)) {
      m_log.Printf("Group %d could not open the VP6 codec (%x)\n", g, static_cast<unsigned>(hr));
      // Empties the map this loop is running over, so the function has to return straight
      // afterwards.
      CloseWorkers();
      return hr;
    }
  }
  const HRESULT hr = EncoderFilter::StartStreaming();
  // The workers are already open at this point and must not outlive a failed start.
  if (FAILED(hr)) CloseWorkers();
  return hr;
}

void FilterVP62Pyrel8E::StopStreaming() {
  CloseWorkers();
  EncoderFilter::StopStreaming();
}

// The encoder goes before its event, since it was given that event's address. Clearing the map
// makes a second call harmless, as when the destructor runs after a stop.
void FilterVP62Pyrel8E::CloseWorkers() {
  ryxcommon::OS::Lock groups(&m_groupsLock);
  for (auto& [g, worker] : m_workers) {
    worker.encoder->Close();
    worker.encoder.reset();
    CloseHandle(worker.event);
  }
  m_workers.clear();
}

// Pushes the current settings into every worker. StartStreaming calls it once, and Transform again
// between frames when a change is pending, so an encoder is not altered while it codes.
void FilterVP62Pyrel8E::Configure() {
  const MediaType& input = Input().ConnectionType();
  const REFERENCE_TIME frame = ryxcommon::DS::GetAvgTimePerFrame(&input);
  // In thousandths of a frame per second: a frame time of 400,000 gives 25,000 and 333,333 gives
  // 30,000, which is also the value used without a frame time.
  m_frameRate = frame != 0 ? static_cast<LONG>(10000000000LL / frame) : 30000;
  EncoderOutputPin* first = Output(0);
  m_outputFormat = first ? FormatOf(first->ConnectionType()) : Vp6FormatRecord{};
  m_outputWidth = m_outputFormat.header.biWidth;
  // A negative height only marks a top-down picture, so the magnitude counts.
  m_outputHeight = std::abs(m_outputFormat.header.biHeight);
  m_outputFormat.header.biCompression = MakeFourCC('V', 'P', '6', '2');
  // Sized as 12 bits per pixel: 320x240 gives 115,200 bytes.
  m_outputFormat.header.biSizeImage = static_cast<DWORD>(m_outputWidth * m_outputHeight * 12 / 8);
  m_inputFormat = FormatOf(input);
  ryxcommon::OS::Lock groups(&m_groupsLock);
  for (auto& [g, worker] : m_workers) {
    const Vp6Group& group = m_groups[static_cast<std::size_t>(g)];
    const int n = static_cast<int>(group.entries.size());
    CRyxVp6Encoder& encoder = *worker.encoder;
    encoder.SetStreamCount(n);
    encoder.SetFrameSize(group.width, group.height);
    encoder.SetFrameRate(m_frameRate);
    int rates[vp6::kMaxOutputStreams], qualities[vp6::kMaxOutputStreams];
    for (int j = 0; j < n; ++j) {
      rates[j] = group.entries[static_cast<std::size_t>(j)].bitRate;
      // j is the place within the group, not the stream number: in a group of streams 0 and 2, the
      // second quality is m_qualities[2]. The bit rate already lies in the entry itself.
      qualities[j] = m_qualities[group.entries[static_cast<std::size_t>(j)].stream];
    }
    encoder.SetBitrates(n, rates);
    encoder.SetMode(m_mode);
    encoder.SetEndUsage(m_endUsage);
    encoder.SetAllowDF(m_allowDF);
    encoder.SetNoiseSensitivity(m_noiseSensitivity);
    encoder.SetSpeed(m_speed);
    encoder.SetMaximumBufferSize(m_maximumBufferSize);
    encoder.SetOptimalBufferLevel(m_optimalBufferLevel);
    encoder.SetStartingBufferLevel(m_startingBufferLevel);
    encoder.SetQualities(n, qualities);
    encoder.SetForceKeyFrameEvery(m_forceKeyFrameEvery);
    encoder.EnableAutoKeyFrames();
  }
}

// ---- receive ----

HRESULT FilterVP62Pyrel8E::ReceiveSample(IMediaSample* sample) {
  m_log.Printf("Receive Called\n");
  ryxcommon::ExecutionTimer timer(m_log, "Receive Processing Time.");
  FilterLock lock(this);
  TakeHandover();

  // The bundle: only a marked payload of a whole array from an allocator with a prefix byte.
  InterfaceArray input;
  if (!ReadBundle(sample, &input)) {
    m_log.Printf("Warning! Sample without frame references dropped.\n");
    m_gate.CountDrop(0);
    return S_OK;
  }
  // The count comes from the bundle, so it is limited to the slots that exist before it bounds a
  // loop.
  const LONG references = std::clamp<LONG>(input.count, 0, InterfaceArray::kSlots);
  // The pictures required follow from the highest stream number, not from the number of streams:
  // groups holding streams 0 and 2 need three references. One null among the references drops the
  // whole bundle.
  int needed = 0;
  for (const Vp6Group& group : m_groups)
    for (const Vp6GroupEntry& entry : group.entries) needed = std::max(needed, entry.stream + 1);
  if (references < std::max(needed, 1) ||
      std::any_of(input.samples, input.samples + references, [](IMediaSample* s) { return s == nullptr; })) {
    m_log.Printf("Warning! Sample with %d frame references dropped.\n", static_cast<int>(input.count));
    m_gate.CountDrop(0);
    return S_OK;
  }
  REFERENCE_TIME start = 0, stop = 0;
  if (FAILED(input.samples[0]->GetTime(&start, &stop))) {
    m_log.Printf("Warning!! GetTime[%f] Failed.\n", Seconds(start));
    // The frame is not dropped for this; it goes on at time 0.
    start = stop = 0;
  }
  const LONG length = input.samples[0]->GetActualDataLength();

  if (!AdmitFrame(m_gate, start, length, m_frameRate)) return S_OK;

  HRESULT result = S_OK;
  EncoderOutputPin* first = Output(0);
  if (first && first->IsConnected()) {
    // Filled in group order, and completely before coding begins, so a stream without a buffer
    // fails the frame before any encoder has advanced. The samples taken until then are released
    // on return.
    std::vector<ComPtr<IMediaSample>> outputs;
    for (const Vp6Group& group : m_groups) {
      for (const Vp6GroupEntry& entry : group.entries) {
        EncoderOutputPin* pin = Output(entry.stream);
        if (!pin || !pin->DownstreamInput() || !pin->AllocatorInUse()) {
          m_log.Printf("Returning from receive for runtime error\n");
          m_gate.CountDrop(start);
          return VFW_E_RUNTIME_ERROR;
        }
        ComPtr<IMediaSample> output;
        // Waits until downstream gives a buffer back.
        const HRESULT hr = pin->AllocatorInUse()->GetBuffer(&output.p(), nullptr, nullptr, 0);
        if (FAILED(hr)) {
          m_log.Printf("Returning from receive because getbuffer failed\n");
          m_gate.CountDrop(start);
          return hr;
        }
        outputs.push_back(std::move(output));
      }
    }
    m_log.Printf("Video In: st=%f, et=%f len_in =%d\n", Seconds(start), Seconds(stop), static_cast<int>(length));
    m_log.Printf("transform called\n");
    const HRESULT transformed = Transform(input, outputs);
    m_log.Printf("transform returned\n");
    if (FAILED(transformed)) {
      m_gate.CountDrop(start);
      return E_FAIL;
    }

    // The preview follows Transform because RenderPreview gets its picture from a worker's
    // encoder, which has just coded this frame.
    const Vp6StreamSize& requested = m_sizes[RequestedPreviewStream()];
    const bool previewAllowed = SwitchPreviewStream(requested.width, requested.height);
    if (previewAllowed && !outputs.empty() && Preview().IsConnected() && Preview().DownstreamInput() &&
        !Preview().DownstreamDiscards() && Preview().WantsSample()) {
      // The value 4 tells GetBuffer not to wait, so a busy preview costs only its own picture.
      const DWORD flags = AM_GBF_NOTASYNCPOINT | (outputs[0]->IsDiscontinuity() == S_OK ? AM_GBF_PREVDISCONTINUITY : 0);
      ComPtr<IMediaSample> preview;
      // If a step fails, the preview alone is skipped and the coded streams are still delivered.
      if (Preview().AllocatorInUse() && SUCCEEDED(Preview().AllocatorInUse()->GetBuffer(&preview.p(), nullptr, nullptr, flags)) &&
          SUCCEEDED(RenderPreview(input.samples[0], preview)))
        Preview().HandOver(preview);
    }

    // Restarts the walk through the outputs in the order in which they were taken.
    std::size_t k = 0;
    for (const Vp6Group& group : m_groups) {
      for (const Vp6GroupEntry& entry : group.entries) {
        IMediaSample* output = outputs[k++];
        REFERENCE_TIME outStart = 0, outStop = 0;
        output->GetTime(&outStart, &outStop);
        m_log.Printf("Video Out: st=%f, et=%f len_out =%d\n", Seconds(outStart), Seconds(outStop),
                     static_cast<int>(output->GetActualDataLength()));
        result = Output(entry.stream)->Deliver(output);
        // The first failure ends the frame: streams later in group order are not sent, and the
        // frame is not counted as processed.
        if (FAILED(result)) {
          m_log.Printf("Returned Unuccessfully.\n");
          return result;
        }
      }
    }
  }
  m_log.Printf("Returned Successfully.\n");
  m_gate.CountProcessed(start);
  return result;
}

HRESULT FilterVP62Pyrel8E::Transform(const InterfaceArray& input, const std::vector<ComPtr<IMediaSample>>& outputs) {
  if (State() == State_Stopped) return VFW_E_WRONG_STATE;
  // Regrouped while streaming: the workers no longer match the groups.
  if (m_workers.size() != m_groups.size()) return E_FAIL;
  std::size_t k = 0;
  for (const Vp6Group& group : m_groups) {
    for (const Vp6GroupEntry& entry : group.entries) {
      AM_MEDIA_TYPE* changed = nullptr;
      // The sample carries a type only when the format has changed; the copy returned is freed
      // here after being adopted.
      if (outputs[k++]->GetMediaType(&changed) == S_OK && changed) {
        Output(entry.stream)->AdoptConnectionType(*changed);
        ryxcommon::DS::DeleteMediaType(&changed);
      }
    }
  }
  REFERENCE_TIME start = 0, stop = 0;
  input.samples[0]->GetTime(&start, &stop);
  // Applied here, on the streaming thread with no encoder at work, rather than where the setting
  // was changed.
  if (m_reconfigurePending) {
    Configure();
    m_reconfigurePending = false;
  }
  DWORD force = 0;
  // The interval is in milliseconds, times in 100 ns units. At 2000, with the last key frame at
  // 10,000,000, the next one is forced from 30,000,000 on. A negative interval forces none, and
  // the first frame is always forced otherwise.
  if (m_keyFrameInterval >= 0 &&
      (m_lastKeyFrameTime == kUnset || start - m_lastKeyFrameTime >= static_cast<REFERENCE_TIME>(m_keyFrameInterval) * 10000))
    force = 1;
  // A deferred change waits for a forced key frame. With m_changeNow also set it applies at once,
  // and this frame is made the key frame; m_changeNow alone has no effect here.
  if ((force && m_changeAtNextKeyFrame) || (m_changeNow && m_changeAtNextKeyFrame)) {
    Configure();
    m_changeAtNextKeyFrame = false;
    if (m_changeNow) {
      m_changeNow = false;
      force = 1;
    }
  }

  // One group's work: the buffers its streams are written to, and the sizes and key flag the
  // encoder reports back.
  struct Order {
    void* buffers[vp6::kMaxOutputStreams] = {};
    LONG sizes[vp6::kMaxOutputStreams] = {};
    DWORD key = 0;
  };
  // Sized once, before addresses into it are handed out, since growing the vector would move them.
  std::vector<Order> orders(m_groups.size());
  std::vector<HANDLE> events;
  k = 0;
  for (std::size_t g = 0; g < m_groups.size(); ++g) {
    for (std::size_t j = 0; j < m_groups[g].entries.size(); ++j) outputs[k++]->GetPointer(reinterpret_cast<BYTE**>(&orders[g].buffers[j]));
  }
  for (std::size_t g = 0; g < m_groups.size(); ++g) {
    const auto began = std::chrono::steady_clock::now();
    Worker& worker = m_workers.at(static_cast<int>(g));
    BYTE* frame = nullptr;
    // All streams of a group are coded from one picture, that of the group's first entry.
    input.samples[m_groups[g].entries.front().stream]->GetPointer(&frame);
    worker.encoder->SetFrame({frame, force, start, orders[g].buffers, orders[g].sizes, &orders[g].key});
    worker.encoder->Encode();
    events.push_back(worker.event);
    m_log.Printf("Stream[%d] Time taken  = %f Secs\n", m_groups[g].entries.front().stream + 1,
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
  }
  // Until each event is signalled, an encoder may still be writing to the orders and output
  // buffers, so nothing reads them earlier. The wait has no timeout: every Encode must end with
  // its event signalled. An empty list is skipped because the call rejects zero handles.
  if (!events.empty()) WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(), TRUE, INFINITE);

  k = 0;
  for (std::size_t g = 0; g < m_groups.size(); ++g) {
    const bool key = orders[g].key == AVIIF_KEYFRAME;
    // Restarts the interval at any key frame, including one that the encoder chose itself.
    if (m_keyFrameInterval >= 0 && key) m_lastKeyFrameTime = start;
    for (std::size_t j = 0; j < m_groups[g].entries.size(); ++j) {
      IMediaSample* output = outputs[k];
      output->SetTime(&start, &stop);
      output->SetActualDataLength(orders[g].sizes[j]);
      output->SetDiscontinuity(FALSE);
      IMediaSample* reference = input.samples[std::min<std::size_t>(k, InterfaceArray::kSlots - 1)];
      output->SetPreroll(reference && reference->IsPreroll() == S_OK);
      output->SetSyncPoint(key);
      ++k;
    }
  }
  return S_OK;
}

// ---- preview ----

HRESULT FilterVP62Pyrel8E::RenderPreview(IMediaSample* input, IMediaSample* preview) {
  AM_MEDIA_TYPE* changed = nullptr;
  // Done before the connection type is read below, so the picture is rendered in the format
  // downstream has just asked for.
  if (preview->GetMediaType(&changed) == S_OK && changed) {
    Preview().AdoptConnectionType(*changed);
    ryxcommon::DS::DeleteMediaType(&changed);
  }
  const MediaType& type = Preview().ConnectionType();
  const LONG size = static_cast<LONG>(ryxcommon::DS::GetImageSize(&type));
  const BITMAPINFOHEADER* header = ryxcommon::DS::GetBitmapInfoHeader(&type);
  if (!header) return E_FAIL;
  BITMAPINFOHEADER destination = *header;
  // YV12 is rendered with a positive height, the other formats with a negative one: 240 becomes
  // -240 for RGB32, which marks a top-down picture.
  destination.biHeight = type.subtype == MEDIASUBTYPE_YV12 ? std::abs(destination.biHeight) : -std::abs(destination.biHeight);
  // Finds the group and place of the preview stream; if no group holds it, both stay 0 and the
  // first group's first stream is shown.
  int groupIndex = 0, position = 0;
  for (std::size_t g = 0; g < m_groups.size(); ++g)
    for (std::size_t j = 0; j < m_groups[g].entries.size(); ++j)
      if (m_groups[g].entries[j].stream == PreviewStream()) {
        groupIndex = static_cast<int>(g);
        position = static_cast<int>(j);
      }
  const auto worker = m_workers.find(groupIndex);
  if (worker == m_workers.end()) return E_FAIL;
  BYTE* buffer = nullptr;
  preview->GetPointer(&buffer);
  if (worker->second.encoder->RenderPreview(destination, position, buffer) != 0) return E_FAIL;
  // Without times a renderer shows the picture on arrival instead of waiting for its moment.
  preview->SetTime(nullptr, nullptr);
  preview->SetMediaTime(nullptr, nullptr);
  preview->SetActualDataLength(size);
  preview->SetDiscontinuity(input->IsDiscontinuity() == S_OK);
  preview->SetPreroll(FALSE);
  // Each preview is a whole uncompressed picture and depends on no earlier one.
  preview->SetSyncPoint(TRUE);
  return S_OK;
}

}  // namespace ryxds
