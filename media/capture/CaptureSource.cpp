/*
 * Runs a capture device on a worker thread and sends its samples through one output pin. Run
 * starts the worker, which opens the stream, then repeats free buffer, capture, stop-time check
 * and delivery, and closes the stream at the end; derived classes supply the device's part. Stop
 * and Pause join the worker before the base class changes state. The stop flag, stop time and
 * cookie are shared between threads under m_stopLock, while the format changes under the filter
 * lock and only when stopped.
 */
#include "media/capture/CaptureSource.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "media/framework/MediaTypeFunctions.h"
#include "media/framework/PcmMediaType.h"
#include "platform/dshow/Guids.h"
#include "platform/dshow/SystemClock.h"

using ryxcommon::DS::FilterLock;

namespace {
constexpr REFERENCE_TIME kBufferRetry = 20000;  // 2 ms
constexpr REFERENCE_TIME kShortWait = 20000;    // 2 ms: waited whole
}  // namespace
using ryxcommon::DS::MediaType;

// Minimum equals maximum in every range, so one capability stands for exactly one format.
CaptureFormat PcmCaptureFormat(WORD channels, DWORD samplesPerSecond, WORD bitsPerSample) {
  AUDIO_STREAM_CONFIG_CAPS caps{};
  caps.guid = MEDIATYPE_Audio;
  caps.MinimumChannels = caps.MaximumChannels = channels;
  caps.ChannelsGranularity = 1;
  caps.MinimumBitsPerSample = caps.MaximumBitsPerSample = bitsPerSample;
  caps.BitsPerSampleGranularity = 8;
  caps.MinimumSampleFrequency = caps.MaximumSampleFrequency = samplesPerSecond;
  caps.SampleFrequencyGranularity = 1;
  CaptureFormat format{ryxcommon::DS::PcmMediaType(channels, samplesPerSecond, bitsPerSample),
                       std::vector<BYTE>(sizeof caps)};
  // Kept as plain bytes, which GetStreamCaps copies out without knowing the structure. Their size
  // has to match the capsSize given to the constructor, as callers size their buffers by that.
  std::memcpy(format.caps.data(), &caps, sizeof caps);
  return format;
}

CaptureSource::CaptureSource(IUnknown* outer, LONG* objectCounter, REFCLSID classId, int capsSize)
    : BaseFilter(outer, objectCounter, classId), m_capsSize(capsSize) {}

// May be called repeatedly, also with no worker. The caller must not hold the filter lock, because
// the worker takes it in Notify and the join would never return.
void CaptureSource::EndWorker() {
  {
    std::lock_guard<std::mutex> lock(m_stopLock);
    // Set under the lock, so that a worker between its check and its sleep cannot miss the
    // wake-up.
    m_stopping = true;
  }
  m_stopChanged.notify_all();
  if (m_worker.joinable()) m_worker.join();
}

ryxcommon::DS::BasePin* CaptureSource::GetPin(int index) { return index == 0 ? &m_pin : nullptr; }

// The worker is ended before the filter mutex is taken: it may be waiting to deliver.
HRESULT CaptureSource::Stop() {
  EndWorker();
  {
    std::lock_guard<std::mutex> lock(m_stopLock);
    // MAXLONGLONG means no stop time. Stop clears the request for the next run; Pause leaves it in
    // place.
    m_stopAt = MAXLONGLONG;
    m_sendExtra = m_discarding = false;
  }
  return BaseFilter::Stop();
}

HRESULT CaptureSource::Pause() {
  // A live source sends nothing while paused, so the worker ends here too and Run starts a new
  // one.
  EndWorker();
  return BaseFilter::Pause();
}

HRESULT CaptureSource::Run(REFERENCE_TIME start) {
  FilterLock lock(this);
  const HRESULT hr = BaseFilter::Run(start);
  // After the base class has taken the start time, since the worker's stop times are reckoned from
  // it.
  if (SUCCEEDED(hr)) StartWorker();
  return hr;
}

HRESULT CaptureSource::GetState(DWORD milliseconds, FILTER_STATE* state) {
  const HRESULT hr = BaseFilter::GetState(milliseconds, state);
  // Tells the graph not to wait for a first sample, as none comes before Run.
  return SUCCEEDED(hr) && *state == State_Paused ? VFW_S_CANT_CUE : hr;
}

void CaptureSource::SetInitialFormat(const MediaType& type) {
  m_format = type;
  m_pin.RebuildMediaTypes();
}

void CaptureSource::DefaultBuffers(LONG* size, LONG* count) {
  *size = static_cast<LONG>(m_format.lSampleSize);
  *count = 4;
}

void CaptureSource::StartWorker() {
  // A worker that ended by itself stays joinable until Stop or Pause joins it, so another Run does
  // not restart a finished stream. Without an allocator there is nothing to fill.
  if (m_worker.joinable() || !m_pin.AllocatorInUse()) return;
  m_clock.Reset();
  GetSyncSource(&m_clock.p());
  m_runStart = StreamStartTime();
  {
    std::lock_guard<std::mutex> lock(m_stopLock);
    // Cleared before the thread starts, or the loop would end on the flag left by the last
    // EndWorker.
    m_stopping = false;
  }
  m_worker = std::thread(&CaptureSource::WorkerLoop, this, ComPtr<IMemAllocator>(m_pin.AllocatorInUse()));
}

void CaptureSource::WorkerLoop(ComPtr<IMemAllocator> allocator) {
  if (FAILED(OpenStream())) {
    // The 0 is the event's second parameter and says that the device is gone.
    Notify(EC_DEVICE_LOST, 0);
    return;
  }
  while (!StopRequested()) {
    // Without waiting: every buffer may be held downstream, and the stop that frees them waits for us.
    ComPtr<IMediaSample> sample;
    const HRESULT got = allocator->GetBuffer(&sample.p(), nullptr, nullptr, AM_GBF_NOWAIT);
    if (got == VFW_E_TIMEOUT) {
      WaitForStreamTime(StreamTime() + kBufferRetry);
      continue;
    }
    if (FAILED(got)) break;  // decommitted: stopping
    const HRESULT hr = Capture(sample);
    // A stop was requested, or no frame is left before the stop time; neither counts as a lost
    // device.
    if (hr == S_FALSE) break;
    if (FAILED(hr)) {
      Notify(EC_DEVICE_LOST, 0);
      break;
    }
    bool last = false;
    // A last sample that may not go is dropped here; one that may go is delivered and the loop
    // ends after it.
    if (!Deliverable(sample, &last)) break;
    // No lock is held here, because delivery can block downstream.
    m_pin.Deliver(sample);
    if (last) break;
  }
  // The device is closed before the application hears that the stream has stopped.
  CloseStream();
  EndAtStopTime();
}

// With a run started at 50000000 and a stop time of 60000000, the limit is stream time 10000000. A
// sample ending exactly there goes as usual; one ending at 10200000 is the last.
bool CaptureSource::Deliverable(IMediaSample* sample, bool* last) {
  REFERENCE_TIME start = 0, end = 0;
  sample->GetTime(&start, &end);
  std::lock_guard<std::mutex> lock(m_stopLock);
  if (end <= StopStreamTimeLocked()) return true;
  // The first sample past the stop time ends the stream; with bSendExtra it still goes.
  *last = true;
  return m_sendExtra;
}

void CaptureSource::EndAtStopTime() {
  DWORD cookie = 0;
  {
    std::lock_guard<std::mutex> lock(m_stopLock);
    // An ordinary stop sends no event, nor does a stream without a stop time.
    if (m_stopping || m_stopAt == MAXLONGLONG) return;
    // From here until Stop, StopAt changes nothing and GetInfo reports that samples are discarded.
    m_discarding = true;
    cookie = m_stopCookie;
  }
  // Notify takes the event's second parameter before its first: the event carries the pin, then
  // the cookie.
  Notify(EC_STREAM_CONTROL_STOPPED, LONG_PTR(cookie), reinterpret_cast<LONG_PTR>(static_cast<IPin*>(&m_pin)));
}

// The caller holds m_stopLock. MAXLONGLONG is passed on as it is, since taking the run's start
// from it would turn "no stop time" into a real one.
REFERENCE_TIME CaptureSource::StopStreamTimeLocked() const {
  return m_stopAt == MAXLONGLONG ? MAXLONGLONG : m_stopAt - m_runStart;
}

LONG CaptureSource::FramesBeforeStopTime(REFERENCE_TIME origin, LONGLONG first, LONGLONG rate, LONG frames) {
  REFERENCE_TIME stop = MAXLONGLONG;
  {
    std::lock_guard<std::mutex> lock(m_stopLock);
    stop = StopStreamTimeLocked();
  }
  if (stop == MAXLONGLONG) return frames;
  // Frame n ends at origin + (n + 1) / rate; the count before it is what may go.
  const LONGLONG before = stop <= origin ? 0 : (stop - origin) * rate / 10000000;
  // At 48000 Hz a stop 25 ms after the origin leaves 1200 frames in all. With 960 already sent and
  // room for 960, 240 may still go; a stop before the first frame gives 0.
  return LONG(std::clamp<LONGLONG>(before - first, 0, frames));
}

void CaptureSource::Notify(LONG code, LONG_PTR param2, LONG_PTR param1) {
  IFilterGraph* graph = nullptr;
  {
    // The lock covers only the reading of the pointer. The sink is called without it, so the graph
    // can call back into the filter.
    FilterLock lock(this);
    graph = Graph();
  }
  ComPtr<IMediaEventSink> sink;
  if (graph && SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, sink.ppv())))
    sink->Notify(code, param1 ? param1 : reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)), param2);
}

// Falls back on the system clock when the graph has none or its clock fails.
REFERENCE_TIME CaptureSource::ClockTime() const {
  REFERENCE_TIME now = 0;
  if (m_clock && SUCCEEDED(m_clock->GetTime(&now))) return now;
  return SystemClock::Now();
}

// False only on a stop. True can also mean that the stop time came first, so it does not prove
// that streamTime was reached.
bool CaptureSource::WaitForStreamTime(REFERENCE_TIME streamTime) {
  std::unique_lock<std::mutex> lock(m_stopLock);
  for (;;) {
    if (m_stopping) return false;
    const REFERENCE_TIME left = std::min(streamTime, StopStreamTimeLocked()) - StreamTime();
    if (left <= 0) return true;
    // Woken early by a stop or a stop time. The clock may not be ours and may run a little fast: the
    // wait sleeps through all but a sixteenth of what is left and looks again, a few wakes per frame.
    const REFERENCE_TIME wait = left <= kShortWait ? left : left - left / 16;
    // From 100 ns units to microseconds; the lock is released during the sleep, so EndWorker and
    // StopAt can get in. With 400000 left it sleeps 375000, then 23438 of the remaining 25000,
    // then the last 1562 whole, if both clocks keep pace.
    m_stopChanged.wait_for(lock, std::chrono::microseconds(wait / 10));
  }
}

// The allocator's buffers may be larger than this side chose, so the filling stops at the chosen
// size and the buffer's duration holds.
LONG CaptureSource::CaptureBytes(IMediaSample* sample) const {
  const LONG size = sample->GetSize();
  return m_captureBytes > 0 ? std::min(size, m_captureBytes) : size;
}

bool CaptureSource::StopRequested() {
  std::lock_guard<std::mutex> lock(m_stopLock);
  return m_stopping;
}

CaptureSource::CapturePin::CapturePin(CaptureSource* source)
    : OutputPin(source, u"Capture", nullptr, false), m_source(source) {}

HRESULT CaptureSource::CapturePin::QueryInterface(REFIID riid, void** ppv) {
  if (ppv) {
    if (riid == IID_IAMStreamConfig) return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
    if (riid == IID_IKsPropertySet) return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
    if (riid == IID_IAMBufferNegotiation) return GetInterface(static_cast<IAMBufferNegotiation*>(this), ppv);
    if (riid == IID_IAMStreamControl) return GetInterface(static_cast<IAMStreamControl*>(this), ppv);
  }
  return OutputPin::QueryInterface(riid, ppv);
}

// The device runs in one format at a time: the current one, set with SetFormat.
HRESULT CaptureSource::CapturePin::CheckMediaType(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  const MediaType& current = m_source->m_format;
  // The offered format block may be longer than the current one; only the current length is
  // compared. The zero test keeps memcmp from an empty block.
  const bool same = type->majortype == current.majortype && type->subtype == current.subtype &&
                    type->formattype == current.formattype && type->cbFormat >= current.cbFormat &&
                    (current.cbFormat == 0 || std::memcmp(type->pbFormat, current.pbFormat, current.cbFormat) == 0);
  return same ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// The current format first, then the other capabilities.
void CaptureSource::CapturePin::RebuildMediaTypes() {
  m_mediaTypes.assign(1, m_source->m_format);
  for (CaptureFormat& format : m_source->Formats())
    if (!(format.type == m_source->m_format)) m_mediaTypes.push_back(format.type);
}

// A requested type works as a pattern (GUID_NULL matches anything) over the current format.
HRESULT CaptureSource::CapturePin::ProposeMediaType(const AM_MEDIA_TYPE* requested, MediaType* proposal) {
  if (requested) {
    // Only the three GUIDs take part in the match; the caller's format block is not looked at.
    const MediaType pattern(
        ryxcommon::DS::MediaTypeRecord{requested->majortype, requested->subtype, requested->formattype, 0, FALSE});
    if (!pattern.MatchesPartial(m_source->m_format)) return VFW_E_TYPE_NOT_ACCEPTED;
  }
  *proposal = m_source->m_format;
  return S_OK;
}

bool CaptureSource::CapturePin::AcceptsOutputType(const AM_MEDIA_TYPE& type) { return CheckMediaType(&type) == S_OK; }

void CaptureSource::CapturePin::DecideAllocatorProperties(ALLOCATOR_PROPERTIES& properties) {
  LONG size = 0, count = 0;
  m_source->DefaultBuffers(&size, &count);
  // A suggestion replaces the default, and a value of zero or less counts as no wish.
  if (m_suggested.cbBuffer > 0) size = m_suggested.cbBuffer;
  if (m_suggested.cBuffers > 0) count = m_suggested.cBuffers;
  // Recorded before the peer's wishes come in. If the default is 3528 bytes in 8 buffers and the
  // peer asks for 4096 in 4, the allocator gets 4096 in 8, but 3528 bytes are filled.
  m_source->m_captureBytes = size;
  properties.cbBuffer = std::max<LONG>({properties.cbBuffer, size, 1});
  properties.cBuffers = std::max(properties.cBuffers, count);
  properties.cbAlign = m_suggested.cbAlign > 0 ? m_suggested.cbAlign : std::max<LONG>(properties.cbAlign, 1);
  properties.cbPrefix = std::max<LONG>(properties.cbPrefix, m_suggested.cbPrefix > 0 ? m_suggested.cbPrefix : 0);
}

HRESULT CaptureSource::CapturePin::SetFormat(AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  FilterLock lock(m_source);
  // The worker reads the format without a lock while it runs, so it may change only when stopped.
  if (m_source->State() != State_Stopped) return VFW_E_NOT_STOPPED;
  if (IsConnected()) {
    // A connected pin changes format only when its peer takes the new one.
    if (ConnectedPin()->QueryAccept(type) != S_OK) return VFW_E_INVALIDMEDIATYPE;
  }
  MediaType actual;
  // The derived class judges the request and names the type the device will use. On failure the
  // current format stays as it was.
  const HRESULT hr = m_source->ApplyFormat(*type, &actual);
  if (FAILED(hr)) return hr;
  m_source->m_format = actual;
  // Comes before the reconnection, which has to find the new format at the head of the list.
  RebuildMediaTypes();
  if (IsConnected() && m_source->Graph()) m_source->Graph()->Reconnect(this);
  return S_OK;
}

HRESULT CaptureSource::CapturePin::GetFormat(AM_MEDIA_TYPE** type) {
  if (!type) return E_POINTER;
  FilterLock lock(m_source);
  *type = m_source->m_format.CopyToNewRecord();
  // The copy belongs to the caller, who frees it.
  return *type ? S_OK : E_OUTOFMEMORY;
}

HRESULT CaptureSource::CapturePin::GetNumberOfCapabilities(int* count, int* size) {
  if (!count || !size) return E_POINTER;
  FilterLock lock(m_source);
  *count = static_cast<int>(m_source->Formats().size());
  *size = m_source->m_capsSize;
  return S_OK;
}

HRESULT CaptureSource::CapturePin::GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) {
  if (!type || !caps) return E_POINTER;
  *type = nullptr;
  FilterLock lock(m_source);
  // Formats returns by value, so the list is held here for as long as the reference into it is
  // used.
  const std::vector<CaptureFormat> formats = m_source->Formats();
  if (index < 0) return E_INVALIDARG;
  // S_FALSE tells a caller counting upwards that the list has ended; a negative index is an error.
  if (static_cast<std::size_t>(index) >= formats.size()) return S_FALSE;
  const CaptureFormat& format = formats[static_cast<std::size_t>(index)];
  *type = format.type.CopyToNewRecord();
  if (!*type) return E_OUTOFMEMORY;
  std::memcpy(caps, format.caps.data(), format.caps.size());
  return S_OK;
}

HRESULT CaptureSource::CapturePin::Get(REFGUID propSet, DWORD id, LPVOID, DWORD, LPVOID propertyData,
                                       DWORD dataLength, DWORD* returned) {
  if (propSet != AMPROPSETID_Pin) return E_NOTIMPL;
  if (id != AMPROPERTY_PIN_CATEGORY) return E_NOTIMPL;
  if (!propertyData && !returned) return E_POINTER;
  // The size is given even without a buffer or with one too small, so a caller can ask for it
  // first.
  if (returned) *returned = sizeof(GUID);
  if (!propertyData) return S_OK;
  if (dataLength < sizeof(GUID)) return E_UNEXPECTED;
  std::memcpy(propertyData, &PIN_CATEGORY_CAPTURE, sizeof(GUID));
  return S_OK;
}

HRESULT CaptureSource::CapturePin::QuerySupported(REFGUID propSet, DWORD id, DWORD* typeSupport) {
  if (propSet != AMPROPSETID_Pin || id != AMPROPERTY_PIN_CATEGORY) return E_NOTIMPL;
  if (typeSupport) *typeSupport = KSPROPERTY_SUPPORT_GET;
  return S_OK;
}

HRESULT CaptureSource::CapturePin::SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* properties) {
  if (!properties) return E_POINTER;
  FilterLock lock(m_source);
  // The suggestion is read while the allocator is decided, so it would come too late for a
  // connected pin.
  if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
  m_suggested = *properties;
  return S_OK;
}

HRESULT CaptureSource::CapturePin::GetAllocatorProperties(ALLOCATOR_PROPERTIES* properties) {
  if (!properties) return E_POINTER;
  FilterLock lock(m_source);
  if (!AllocatorInUse()) return VFW_E_NO_ALLOCATOR;
  return AllocatorInUse()->GetProperties(properties);
}

HRESULT CaptureSource::CapturePin::StartAt(const REFERENCE_TIME*, DWORD) { return E_NOTIMPL; }

// Without a time the stream stops now, by the graph's clock; MAXLONGLONG cancels an earlier
// request.
HRESULT CaptureSource::CapturePin::StopAt(const REFERENCE_TIME* stop, BOOL sendExtra, DWORD cookie) {
  const REFERENCE_TIME at = stop ? *stop : m_source->ClockTime();
  {
    std::lock_guard<std::mutex> lock(m_source->m_stopLock);
    // The stream has already ended at its stop time, so the values reported with the event are
    // kept.
    if (m_source->m_discarding) return S_OK;
    m_source->m_stopAt = at;
    m_source->m_sendExtra = at != MAXLONGLONG && sendExtra;
    m_source->m_stopCookie = cookie;
  }
  // Wakes a waiting worker, which then reckons with the new stop time.
  m_source->m_stopChanged.notify_all();
  return S_OK;
}

HRESULT CaptureSource::CapturePin::GetInfo(AM_STREAM_INFO* info) {
  if (!info) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_source->m_stopLock);
  *info = AM_STREAM_INFO{};
  // Without a stop time the cookie and flags stay zero.
  if (m_source->m_stopAt != MAXLONGLONG) {
    info->tStop = m_source->m_stopAt;
    info->dwStopCookie = m_source->m_stopCookie;
    info->dwFlags |= AM_STREAM_INFO_STOP_DEFINED;
    if (m_source->m_sendExtra) info->dwFlags |= AM_STREAM_INFO_STOP_SEND_EXTRA;
  }
  if (m_source->m_discarding) info->dwFlags |= AM_STREAM_INFO_DISCARDING;
  return S_OK;
}
