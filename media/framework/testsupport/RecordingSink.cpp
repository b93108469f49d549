/*
 * Ends a filter graph with a pin that records what reaches it and can be told to refuse, delay or
 * stall. Test code sets the behaviour and reads the results through the filter's methods, while
 * upstream calls arrive at the nested input pin, which works on the filter's fields. The filter
 * lock guards nearly all of this state; the hold and the dynamic switch use atomics instead, so
 * that they can change without it. Receive decides and records under the lock, then waits outside
 * it.
 */
#include "media/framework/testsupport/RecordingSink.h"

#include "media/framework/testsupport/CreateTestFilter.h"
#include "platform/win32/Thread.h"

namespace lvtest {

using ryxcommon::DS::FilterLock;

namespace {
constexpr CLSID kClassId = GuidFromText("{3C1F4E2A-7B55-4D0E-9A61-0D2B7E5C9A03}");
}  // namespace

HRESULT RecordingSink::CreateInstance(LONG* objectCounter, IUnknown* outer, REFIID riid, void** ppv) {
  return ryxcommon::DS::CreateFilter<RecordingSink>(objectCounter, outer, riid, ppv);
}

ComPtr<RecordingSink> RecordingSink::Create(LONG* objectCounter) {
  return CreateTestFilter<RecordingSink>(objectCounter);
}

RecordingSink::RecordingSink(IUnknown* outer, LONG* objectCounter) : BaseFilter(outer, objectCounter, kClassId) {
  // Starts signalled to match m_held being false.
  m_released.Set();
}

ryxcommon::DS::BasePin* RecordingSink::GetPin(int index) { return index == 0 ? &m_input : nullptr; }

void RecordingSink::SetReplies(std::vector<HRESULT> script, HRESULT afterwards) {
  FilterLock lock(this);
  m_script = std::move(script);
  // A new script starts from its first entry, however far the old one had got. With {S_FALSE,
  // E_FAIL} and S_OK afterwards, the third sample is the first to be recorded.
  m_scriptPosition = 0;
  m_afterwards = afterwards;
}

void RecordingSink::Hold(bool held) {
  if (held) {
    // The event is reset before the flag goes up. In the other order a Receive could see the flag
    // and pass an event that is still signalled.
    m_released.Reset();
    m_held = true;
  } else {
    m_released.Set();
    m_held = false;
  }
}

void RecordingSink::SetDelay(DWORD milliseconds) {
  FilterLock lock(this);
  m_delay = milliseconds;
}

void RecordingSink::SetRequirements(const ALLOCATOR_PROPERTIES& properties) {
  FilterLock lock(this);
  m_requirements = properties;
  m_hasRequirements = true;
}

void RecordingSink::OfferAllocator(IMemAllocator* allocator, bool refuse) {
  FilterLock lock(this);
  m_offered = allocator;
  m_refuseAllocator = refuse;
}

void RecordingSink::SetAcceptedPattern(const ryxcommon::DS::MediaType& pattern) {
  FilterLock lock(this);
  m_pattern = pattern;
  m_input.Prefer(pattern);
}

void RecordingSink::SetInspector(std::function<void(IMediaSample*)> inspector) {
  FilterLock lock(this);
  m_inspector = std::move(inspector);
}

void RecordingSink::KeepBytes(bool keep) {
  FilterLock lock(this);
  m_keepBytes = keep;
}

std::vector<BYTE> RecordingSink::ReceivedBytes() {
  FilterLock lock(this);
  // Returns a copy made under the lock, so the test can examine it while samples keep arriving.
  return m_bytes;
}

std::vector<ReceivedSample> RecordingSink::Received() {
  FilterLock lock(this);
  return m_received;
}

StreamControls RecordingSink::Controls() {
  FilterLock lock(this);
  return m_controls;
}

RecordingSink::Input::Input(RecordingSink* sink) : InputPin(sink, u"Input"), m_sink(sink) {}

HRESULT RecordingSink::Input::QueryInterface(REFIID riid, void** ppv) {
  // Offered only while dynamic changes are on, so an upstream pin can tell from the query whether
  // the type may change during a connection.
  if (ppv && riid == IID_IPinConnection && m_sink->m_dynamic) return GetInterface(static_cast<IPinConnection*>(this), ppv);
  return InputPin::QueryInterface(riid, ppv);
}

HRESULT RecordingSink::Input::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  // The present peer swaps the type in place, with no disconnection and no check of the filter's
  // state. Another connector, or a sink without dynamic changes, takes the base class's ordinary
  // path.
  if (connector && type && m_sink->m_dynamic && connector == ConnectedPin()) {
    ryxcommon::DS::FilterLock lock(m_sink);
    AdoptConnectionType(*type);
    return S_OK;
  }
  return InputPin::ReceiveConnection(connector, type);
}

HRESULT RecordingSink::Input::DynamicQueryAccept(const AM_MEDIA_TYPE* type) {
  return type ? CheckMediaType(type) : E_POINTER;
}

HRESULT RecordingSink::Input::CheckMediaType(const AM_MEDIA_TYPE* type) {
  return type && m_sink->m_pattern.MatchesPartial(*type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT RecordingSink::Input::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  DWORD delay = 0;
  HRESULT reply = S_OK;
  {
    FilterLock lock(m_filter);
    if (m_filter->State() == State_Stopped) return VFW_E_WRONG_STATE;
    // Each sample that arrives while not stopped uses up one script entry; samples turned away by
    // the state check use none.
    reply = m_sink->m_scriptPosition < m_sink->m_script.size() ? m_sink->m_script[m_sink->m_scriptPosition++]
                                                               : m_sink->m_afterwards;
    // Success codes such as S_FALSE count as refusals here too, and the sample leaves no record.
    if (reply == S_OK) {
      ReceivedSample record{};
      // A sample without times is recorded with -1 for both, which sets it apart from one that
      // starts at 0.
      if (sample->GetTime(&record.start, &record.stop) == VFW_E_SAMPLE_TIME_NOT_SET) record.start = record.stop = -1;
      record.length = sample->GetActualDataLength();
      BYTE* data = nullptr;
      if (record.length > 0 && SUCCEEDED(sample->GetPointer(&data))) {
        record.firstByte = data[0];
        if (m_sink->m_keepBytes) m_sink->m_bytes.insert(m_sink->m_bytes.end(), data, data + record.length);
      }
      record.preroll = sample->IsPreroll() == S_OK;
      record.syncPoint = sample->IsSyncPoint() == S_OK;
      m_sink->m_received.push_back(record);
      if (m_sink->m_inspector) m_sink->m_inspector(sample);
    }
    // Copied while locked, because the pause itself happens after the lock is released.
    delay = m_sink->m_delay;
  }
  // The delay and the hold apply to refused samples as well. Both wait without the filter lock, so
  // the test can still read results, change settings or lift the hold meanwhile.
  if (delay) Sleep(delay);
  if (m_sink->m_held) m_sink->m_released.Lock(INFINITE);
  return reply;
}

// This and the flush and segment calls below only count and answer S_OK. They do not call the base
// class, and Receive looks only at the filter state, so samples sent between BeginFlush and
// EndFlush are still recorded.
HRESULT RecordingSink::Input::EndOfStream() {
  FilterLock lock(m_filter);
  ++m_sink->m_controls.endOfStreams;
  return S_OK;
}

HRESULT RecordingSink::Input::BeginFlush() {
  FilterLock lock(m_filter);
  ++m_sink->m_controls.beginFlushes;
  return S_OK;
}

HRESULT RecordingSink::Input::EndFlush() {
  FilterLock lock(m_filter);
  ++m_sink->m_controls.endFlushes;
  return S_OK;
}

HRESULT RecordingSink::Input::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  FilterLock lock(m_filter);
  StreamControls& controls = m_sink->m_controls;
  ++controls.newSegments;
  // Only the latest segment's values are kept; the counter tells how many there were.
  controls.segmentStart = start;
  controls.segmentStop = stop;
  controls.segmentRate = rate;
  return S_OK;
}

HRESULT RecordingSink::Input::GetAllocator(IMemAllocator** allocator) {
  if (!allocator) return E_POINTER;
  FilterLock lock(m_filter);
  // Refusal is tested first, so it wins even when an allocator was given along with it.
  if (m_sink->m_refuseAllocator) {
    *allocator = nullptr;
    return E_NOTIMPL;
  }
  if (!m_sink->m_offered) return InputPin::GetAllocator(allocator);
  *allocator = m_sink->m_offered.get();
  (*allocator)->AddRef();
  return S_OK;
}

HRESULT RecordingSink::Input::ReceiveCanBlock() {
  FilterLock lock(m_filter);
  // Reflects the delay alone: a sink that is merely held still answers S_FALSE, although its
  // Receive waits.
  return m_sink->m_delay ? S_OK : S_FALSE;
}

HRESULT RecordingSink::Input::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) {
  if (!properties) return E_POINTER;
  FilterLock lock(m_filter);
  // Without this flag, all-zero properties could not be told from a sink that asks for nothing.
  if (!m_sink->m_hasRequirements) return E_NOTIMPL;
  *properties = m_sink->m_requirements;
  return S_OK;
}

}  // namespace lvtest
