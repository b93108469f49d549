/*
 * Puts a bounded queue between a video source and a slower consumer. Receive drops a random queued
 * sample when the queue is at its limit, then appends the new one, as a reference or as a copy in
 * an output buffer. The worker takes samples from the front through ServeOne and delivers them
 * without holding the queue lock. Successful deliveries fill a window that in turn sets the queue
 * limit. m_queueLock guards the queue and the counters. StartStreaming resets the statistics
 * before starting the worker, Stop finishes the worker before the base class stops, and
 * StopStreaming releases what is left.
 */
#include "media/framework/FilterFpsController.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "media/framework/InterfaceArray.h"
#include "media/framework/PictureWork.h"
#include "media/framework/VideoInfo.h"
#include "platform/dshow/Guids.h"

namespace ryxds {

using ryxcommon::DS::FilterLock;
using ryxcommon::DS::MediaType;
using ryxcommon::DS::MediaTypeRecord;
using ryxcommon::OS::Lock;

namespace {

constexpr CLSID kClassId = GuidFromText("{E72DCF37-0450-4DB3-B4DC-B1B234DF308F}");
constexpr int64_t kWindowLength = 10000000;  // one second of stream time
constexpr DWORD kIdleWaitMs = 40;

// REFERENCE_TIME counts units of 100 ns, so 5000000 becomes 0.5.
double Seconds(REFERENCE_TIME time) { return static_cast<double>(time) / 10000000.0; }

// Start and stop, 0 when the sample has none.
void ReadTimes(IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* stop) {
  if (FAILED(sample->GetTime(start, stop))) *start = *stop = 0;
}

std::vector<MediaType> OfferedInputTypes() {
  std::vector<MediaType> types;
  for (const GUID& subtype : {MEDIASUBTYPE_I420, MEDIASUBTYPE_YV12, MEDIASUBTYPE_YUY2, MEDIASUBTYPE_UYVY,
                              MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32, MEDIASUBTYPE_YVYU, MEDIASUBTYPE_IYUV})
    types.emplace_back(MediaTypeRecord{MEDIATYPE_Video, subtype, FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER), TRUE});
  return types;
}

}  // namespace

// ---- input pin ----

PinInputFpsController::PinInputFpsController(FilterFpsController* filter)
    : InputPin(filter, u"Input"), m_owner(filter), m_random(std::random_device{}()) {
  SetPreferredMediaTypes(OfferedInputTypes());
}

PinInputFpsController::~PinInputFpsController() {
  Close();
  // The queue owns a reference on each sample in it, so leftovers have to be released here.
  FlushQueue();
}

HRESULT PinInputFpsController::CheckMediaType(const AM_MEDIA_TYPE* type) {
  return type && MatchesOfferedType(*type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT PinInputFpsController::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) {
  if (!properties) return E_POINTER;
  // The prefix byte carries the bundle flag.
  *properties = ALLOCATOR_PROPERTIES{-1, -1, -1, 1};
  return S_OK;
}

HRESULT PinInputFpsController::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
  const HRESULT hr = InputPin::NotifyAllocator(allocator, readOnly);
  if (FAILED(hr)) return hr;
  // The flag byte exists only in buffers with a prefix; without one it is never read.
  ALLOCATOR_PROPERTIES properties{};
  FilterLock lock(m_filter);
  // A failed GetProperties counts as no prefix, which makes IsBundle answer false.
  m_payloadPrefix = SUCCEEDED(allocator->GetProperties(&properties)) && properties.cbPrefix >= 1;
  return S_OK;
}

bool PinInputFpsController::IsBundle(IMediaSample* sample) {
  if (!m_owner->m_passByReference || !m_payloadPrefix) return false;
  BYTE* data = nullptr;
  if (FAILED(sample->GetPointer(&data)) || !data) return false;
  // The length is checked because a positive answer lets callers load a whole InterfaceArray from
  // the payload.
  return sample->GetActualDataLength() >= static_cast<LONG>(sizeof(InterfaceArray)) &&
         InterfaceArray::HasReferenceFlag(data);
}

void PinInputFpsController::ReleaseQueued(IMediaSample* sample) {
  if (IsBundle(sample)) {
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // The bundled references go first: once the sample is released, its buffer may return to the
    // allocator and be overwritten.
    InterfaceArray::Load(data).ReleaseAll();
  }
  sample->Release();
}

// Seconds between the start times of the oldest and newest queued samples, 0 when fewer than two
// are queued or the times do not increase. The caller holds m_queueLock.
double PinInputFpsController::QueueDuration() {
  if (m_queue.size() < 2) return 0;
  REFERENCE_TIME firstStart, firstStop, lastStart, lastStop;
  ReadTimes(m_queue.front(), &firstStart, &firstStop);
  ReadTimes(m_queue.back(), &lastStart, &lastStop);
  return lastStart > firstStart ? Seconds(lastStart - firstStart) : 0;
}

// During the first second of stream time the limit follows the frame time, with a floor of 15:
// 400000 gives a milliRate of 25000 and a limit of 25, 1000000 gives 10 and is raised to 15, and a
// missing frame time gives 30. After that it is the sum of the delivered window, so a consumer
// that managed 12 samples gets a queue of 12. The caller holds m_queueLock.
int PinInputFpsController::QueueLimit() {
  const REFERENCE_TIME perFrame = ryxcommon::DS::GetAvgTimePerFrame(&m_mediaType);
  const int64_t milliRate = perFrame > 0 ? 10000000000LL / perFrame : 30000;
  int limit = std::max<int>(static_cast<int>(milliRate / 1000), 15);
  if (Seconds(m_lastStart) >= 1.0) limit = static_cast<int>(m_deliveredWindow.Sum());
  return limit;
}

HRESULT PinInputFpsController::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  ryxcommon::ExecutionTimer timer(m_log, "Receive Processing Time.");
  m_log.Printf("Receive Called");
  // The exchange lets one call per streaming start reach the sink; ResetStatistics arms it again.
  if (!m_firstSampleDone.exchange(true)) {
    if (quenmark::functor::FunctorImpl* sink = m_owner->m_sink) (*sink)(false);
  }

  FilterLock lock(m_filter);
  if (m_filter->State() == State_Stopped) return VFW_E_WRONG_STATE;

  REFERENCE_TIME start = 0, stop = 0;
  const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
  // A failed GetTime may have written one of the values. m_lastStart keeps its old value for such
  // a sample, so the windows and the average rate do not jump back to zero.
  if (!timed) start = stop = 0;

  {
    Lock queueLock(&m_queueLock);
    if (timed) m_lastStart = start;
    const double queueLength = QueueDuration();
    const int limit = QueueLimit();
    const int count = static_cast<int>(m_queue.size());
    // One generator, seeded once: every drop picks its own index.
    const int index = count > 0 ? std::uniform_int_distribution<int>(0, count - 1)(m_random) : 0;
    // The new sample is not in count yet. At most one victim is dropped per arrival, so if the
    // limit falls from 20 to 12 with 20 queued, the queue stops growing at once but only shrinks
    // as the worker delivers.
    const bool full = count >= limit;
    // The limit can be 0 when the window holds no deliveries; the second test keeps an empty queue
    // from yielding a victim.
    if (full && count > 0) {
      const auto victim = std::next(m_queue.begin(), index);
      REFERENCE_TIME droppedStart, droppedStop;
      ReadTimes(*victim, &droppedStart, &droppedStop);
      ReleaseQueued(*victim);
      m_queue.erase(victim);
      m_log.Printf(
          "Device Video Dropped: st=%.6f et=%.6f , Encoder busy[QueueSize=%d, QueueLen=%.3f, MaxQueueSize=%d].",
          Seconds(droppedStart), Seconds(droppedStop), count, queueLength, limit);
      ++m_totalDropped;
    }
    // Counts arrivals that met a full queue, whereas m_totalDropped counts dropped victims and
    // failed deliveries.
    m_fullWindow.Count(m_lastStart, full ? 1 : 0);
    // The logged size and length were taken before the drop and before this sample is appended.
    m_log.Printf("Device Video In: st=%.6f et=%.6f Added in queue[QueueSize=%d, QueueLen=%.3f, MaxQueueSize=%d].",
                 Seconds(start), Seconds(stop), count, queueLength, limit);
  }

  // What goes into the queue is made outside the queue lock: a copy may wait for a buffer, which
  // only the worker's deliveries give back, and the worker needs the queue lock.
  IMediaSample* queued = nullptr;
  if (m_owner->m_passByReference) {
    if (IsBundle(sample)) {
      BYTE* data = nullptr;
      sample->GetPointer(&data);
      // The queue needs its own references on the bundled objects as well as on the sample, since
      // the sender may release its own once Receive returns. ReleaseQueued gives both back.
      InterfaceArray::Load(data).AddRefAll();
    }
    sample->AddRef();
    queued = sample;
  } else {
    IMemAllocator* allocator = m_owner->m_output.AllocatorInUse();
    if (!allocator) return VFW_E_NOT_CONNECTED;
    // GetBuffer hands over the sample with a reference, which becomes the queue's, so this path
    // has no AddRef.
    const HRESULT hr = allocator->GetBuffer(&queued, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE *from = nullptr, *to = nullptr;
    sample->GetPointer(&from);
    queued->GetPointer(&to);
    // A negative length counts as 0, and a payload larger than the output buffer is cut to the
    // buffer's size.
    const LONG length = std::min(std::max<LONG>(sample->GetActualDataLength(), 0), queued->GetSize());
    if (from && to && length > 0) std::memcpy(to, from, static_cast<size_t>(length));
    CountPictureWork(PictureWork::kQueueCopy);
    queued->SetActualDataLength(length);
    if (timed) queued->SetTime(&start, &stop);
    queued->SetDiscontinuity(sample->IsDiscontinuity() == S_OK);
    queued->SetPreroll(sample->IsPreroll() == S_OK);
    queued->SetSyncPoint(FALSE);
  }

  {
    Lock queueLock(&m_queueLock);
    m_queue.push_back(queued);
    ++m_totalReceived;
    m_receivedWindow.Count(m_lastStart, 1);
  }
  // Signalled after the append, so a worker woken by it finds the sample.
  m_queueEvent.Set();
  m_log.Printf("Device Video In: End.");
  return S_OK;
}

// Delivers one sample already taken off the queue and gives up the queue's reference whatever the
// result. Delivery runs without m_queueLock, so Receive can keep appending while the consumer is
// busy.
void PinInputFpsController::ProcessSample(IMediaSample* sample) {
  REFERENCE_TIME start, stop;
  ReadTimes(sample, &start, &stop);
  HRESULT hr;
  {
    ryxcommon::ExecutionTimer timer(m_log, "ProcessSample Processing Time.");
    m_log.Printf("Process Sample: st=%.6f et=%.6f.", Seconds(start), Seconds(stop));
    // An unconnected output delivers nothing.
    hr = m_owner->m_output.Deliver(sample);
    m_log.Printf("Process Sample End.");
  }
  ReleaseQueued(sample);
  Lock queueLock(&m_queueLock);
  // Filed under the sample's own start time, not the time of delivery; QueueLimit reads this
  // window.
  if (SUCCEEDED(hr))
    m_deliveredWindow.Count(start, 1);
  else
    ++m_totalDropped;
}

// False means the queue was empty. The sample leaves the queue under the lock, so Receive can no
// longer choose it as a victim while it is being delivered.
bool PinInputFpsController::ServeOne() {
  IMediaSample* sample = nullptr;
  {
    Lock queueLock(&m_queueLock);
    if (m_queue.empty()) return false;
    sample = m_queue.front();
    m_queue.pop_front();
  }
  ProcessSample(sample);
  return true;
}

// Waits for the next append, but no longer than kIdleWaitMs.
void PinInputFpsController::Idle() { m_queueEvent.Lock(kIdleWaitMs); }

void PinInputFpsController::ResetStatistics(const std::u16string& subFolder) {
  // A log that is still open is kept, so a new subFolder has no effect until it has been closed.
  if (!m_log.IsOpen()) m_log.Open("fps.txt", subFolder, false);
  Lock queueLock(&m_queueLock);
  m_receivedWindow.Reset(kWindowLength);
  m_deliveredWindow.Reset(kWindowLength);
  m_fullWindow.Reset(kWindowLength);
  m_totalReceived = 0;
  m_totalDropped = 0;
  m_firstSampleDone = false;
}

// Flushed samples count neither as delivered nor as dropped.
void PinInputFpsController::FlushQueue() {
  Lock queueLock(&m_queueLock);
  for (IMediaSample* sample : m_queue) ReleaseQueued(sample);
  m_queue.clear();
}

double PinInputFpsController::InputRate() {
  Lock queueLock(&m_queueLock);
  return m_receivedWindow.Sum();
}

double PinInputFpsController::AverageInputRate() {
  Lock queueLock(&m_queueLock);
  // Includes samples that were dropped later. 300 samples with a last start of 100000000 give 300
  // / 10 = 30 per second.
  return m_lastStart > 0 ? static_cast<double>(m_totalReceived) / Seconds(m_lastStart) : 0;
}

double PinInputFpsController::DroppedLastSecond() {
  Lock queueLock(&m_queueLock);
  return m_fullWindow.Sum();
}

double PinInputFpsController::DroppedTotal() {
  Lock queueLock(&m_queueLock);
  return static_cast<double>(m_totalDropped);
}

size_t PinInputFpsController::QueueLength() {
  Lock queueLock(&m_queueLock);
  return m_queue.size();
}

// ---- output pin ----

PinOutputFpsController::PinOutputFpsController(FilterFpsController* filter, PinInputFpsController* input)
    : OutputPin(filter, u"Output", input, false) {}

HRESULT PinOutputFpsController::CheckMediaType(const AM_MEDIA_TYPE* type) {
  return type && AcceptsOutputType(*type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

void PinOutputFpsController::RebuildMediaTypes() {
  // Once connected, the pin offers just the type agreed on; otherwise the base class builds the
  // list.
  if (m_connected)
    m_mediaTypes.assign(1, m_mediaType);
  else
    OutputPin::RebuildMediaTypes();
}

void PinOutputFpsController::DecideAllocatorProperties(ALLOCATOR_PROPERTIES& properties) {
  if (properties.cBuffers < 1) {
    const REFERENCE_TIME perFrame = ryxcommon::DS::GetAvgTimePerFrame(&m_mediaType);
    // About one second of frames: 10000000 / 333333 gives 30 buffers. In copy mode queued samples
    // occupy these buffers until they are delivered or dropped.
    properties.cBuffers = perFrame > 0 ? static_cast<LONG>(10000000 / perFrame) : 30;
  }
  OutputPin::DecideAllocatorProperties(properties);
}

// ---- filter ----

HRESULT FilterFpsController::CreateInstance(LONG* objectCounter, IUnknown* outer, REFIID riid, void** ppv) {
  return ryxcommon::DS::CreateFilter<FilterFpsController>(objectCounter, outer, riid, ppv);
}

FilterFpsController::FilterFpsController(IUnknown* outer, LONG* objectCounter)
    : BaseFilter(outer, objectCounter, kClassId) {
  // Runs in the body because both pins are constructed by then.
  m_output.RebuildMediaTypes();
}

HRESULT FilterFpsController::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IPersistStream) return GetInterface(static_cast<IPersistStream*>(this), ppv);
  if (riid == IID_IFpsController) return GetInterface(static_cast<IFpsController*>(this), ppv);
  return BaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

ryxcommon::DS::BasePin* FilterFpsController::GetPin(int index) {
  if (index == 0) return &m_input;
  if (index == 1) return &m_output;
  // EnumPins relies on null for an index past the last pin.
  return nullptr;
}

HRESULT FilterFpsController::StartStreaming() {
  // The reset has to come before Start, or it could wipe counts the worker has already made.
  m_input.ResetStatistics(u"Video\\" + m_logName);
  m_input.Start();
  return BaseFilter::StartStreaming();
}

HRESULT FilterFpsController::Stop() {
  FILTER_STATE state;
  {
    FilterLock lock(this);
    state = State();
  }
  // Outside the mutex: the worker may be inside a downstream Receive that needs it.
  if (state != State_Stopped) m_input.Finish();
  return BaseFilter::Stop();
}

void FilterFpsController::StopStreaming() {
  // Queued copies are buffers of the output's allocator, so they are returned before the base
  // class ends streaming.
  m_input.FlushQueue();
  BaseFilter::StopStreaming();
}

HRESULT FilterFpsController::GetInputRate(double* rate) {
  if (!rate) return E_POINTER;
  *rate = m_input.InputRate();
  return S_OK;
}

HRESULT FilterFpsController::GetAverageInputRate(double* rate) {
  if (!rate) return E_POINTER;
  *rate = m_input.AverageInputRate();
  return S_OK;
}

HRESULT FilterFpsController::GetDroppedLastSecond(double* count) {
  if (!count) return E_POINTER;
  *count = m_input.DroppedLastSecond();
  return S_OK;
}

HRESULT FilterFpsController::GetDroppedTotal(double* count) {
  if (!count) return E_POINTER;
  *count = m_input.DroppedTotal();
  return S_OK;
}

HRESULT FilterFpsController::SetPassByReference(LONG on) {
  // Only the low byte counts: 1 turns it on, 0x100 leaves it off. IsBundle reads the flag both
  // when a sample is queued and when it is released, so the references balance only if it stays
  // the same in between.
  m_passByReference = (on & 0xFF) != 0;
  return S_OK;
}

HRESULT FilterFpsController::SetLogName(LPCWSTR name) {
  FilterLock lock(this);
  // Null becomes an empty name. StartStreaming reads the name, so a change made while streaming
  // waits for the next start.
  m_logName = name ? name : u"";
  return S_OK;
}

HRESULT FilterFpsController::SetFirstSampleSink(quenmark::functor::FunctorImpl* sink) {
  // Null turns the notification off. The sink is called on the thread that runs Receive, before
  // that method takes the filter lock.
  m_sink = sink;
  return S_OK;
}

}  // namespace ryxds
