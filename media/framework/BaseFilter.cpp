/*
 * Carries what the filters share: the stopped, paused and running states, pin lookup, the clock
 * and the link to the graph. Pause and Run call StartStreaming only when leaving the stopped
 * state, and Stop calls StopStreaming; the versions here commit and decommit the allocators of the
 * output pins, which the derived filter supplies through GetPin. The state methods hold the filter
 * lock across these calls, so transitions cannot interleave.
 */
#include "media/framework/BaseFilter.h"

#include <algorithm>
#include <new>

#include "media/framework/BasePin.h"
#include "media/framework/Enumerators.h"
#include "platform/win32/Interlocked.h"

namespace ryxcommon::DS {

BaseFilter::BaseFilter(IUnknown* outer, LONG* objectCounter, REFCLSID classId)
    : ComObjectBase(outer), m_objectCounter(objectCounter), m_classId(classId) {
  // The counter is optional and may be shared by filters on several threads, hence the interlocked
  // update. The destructor takes the count back.
  if (m_objectCounter) InterlockedIncrement(m_objectCounter);
}

BaseFilter::~BaseFilter() {
  m_clock.Reset();
  if (m_objectCounter) InterlockedDecrement(m_objectCounter);
}

HRESULT BaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  // IBaseFilter derives from IMediaFilter, which derives from IPersist, so one pointer serves all
  // three.
  if (riid == IID_IBaseFilter || riid == IID_IMediaFilter || riid == IID_IPersist)
    return GetInterface(static_cast<IBaseFilter*>(this), ppv);
  return ComObjectBase::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT BaseFilter::GetClassID(CLSID* classId) {
  if (!classId) return E_POINTER;
  *classId = m_classId;
  return S_OK;
}

HRESULT BaseFilter::Stop() {
  FilterLock lock(this);
  if (m_state != State_Stopped) {
    StopStreaming();
    m_state = State_Stopped;
  }
  return S_OK;
}

HRESULT BaseFilter::Pause() {
  FilterLock lock(this);
  if (m_state == State_Stopped) {
    const HRESULT hr = StartStreaming();
    // A failed start leaves the state at stopped, so a later Pause or Run tries again.
    if (FAILED(hr)) return hr;
  }
  m_state = State_Paused;
  return S_OK;
}

HRESULT BaseFilter::Run(REFERENCE_TIME start) {
  FilterLock lock(this);
  // A repeated Run keeps the first start time. From paused, only the time and the state change,
  // because streaming has already been started.
  if (m_state == State_Running) return S_OK;
  if (m_state == State_Stopped) {
    const HRESULT hr = StartStreaming();
    if (FAILED(hr)) return hr;
  }
  m_startTime = start;
  m_state = State_Running;
  return S_OK;
}

HRESULT BaseFilter::StartStreaming() {
  for (int i = 0; i < GetPinCount(); ++i) {
    BasePin* pin = GetPin(i);
    // An output pin without an allocator has nothing to commit and does not keep the filter from
    // starting.
    if (!pin || pin->Direction() != PINDIR_OUTPUT || !pin->AllocatorInUse()) continue;
    const HRESULT hr = pin->AllocatorInUse()->Commit();
    // An allocator that is already committed is ready for use, so that code counts as success.
    if (FAILED(hr) && hr != VFW_E_ALREADY_COMMITTED) {
      // Pins earlier in the loop may already be committed; this undoes them before the failure is
      // returned.
      StopStreaming();
      return hr;
    }
  }
  return S_OK;
}

void BaseFilter::StopStreaming() {
  for (int i = 0; i < GetPinCount(); ++i) {
    BasePin* pin = GetPin(i);
    if (pin && pin->Direction() == PINDIR_OUTPUT && pin->AllocatorInUse()) pin->AllocatorInUse()->Decommit();
  }
}

// The timeout is ignored: a transition is complete when Stop, Pause or Run returns, so there is no
// intermediate state to wait for.
HRESULT BaseFilter::GetState(DWORD, FILTER_STATE* state) {
  if (!state) return E_POINTER;
  FilterLock lock(this);
  *state = m_state;
  return S_OK;
}

HRESULT BaseFilter::SetSyncSource(IReferenceClock* clock) {
  FilterLock lock(this);
  if (clock != m_clock.get()) m_clock = clock;
  return S_OK;
}

HRESULT BaseFilter::GetSyncSource(IReferenceClock** clock) {
  if (!clock) return E_POINTER;
  FilterLock lock(this);
  *clock = m_clock.get();
  // The caller receives its own reference and must release it. Without a clock the result is null,
  // still with S_OK.
  if (*clock) (*clock)->AddRef();
  return S_OK;
}

HRESULT BaseFilter::EnumPins(IEnumPins** pins) {
  if (!pins) return E_POINTER;
  FilterLock lock(this);
  *pins = new (std::nothrow) ryxcommon::DS::EnumPins(this);
  return *pins ? S_OK : E_OUTOFMEMORY;
}

HRESULT BaseFilter::FindPin(LPCWSTR id, IPin** pin) {
  if (!id || !pin) return E_POINTER;
  FilterLock lock(this);
  const std::u16string_view wanted(id);
  for (int i = 0; i < GetPinCount(); ++i) {
    BasePin* candidate = GetPin(i);
    if (candidate && wanted == candidate->Id()) {
      *pin = candidate;
      // The returned pin carries a reference that the caller must release.
      candidate->AddRef();
      return S_OK;
    }
  }
  *pin = nullptr;
  return VFW_E_NOT_FOUND;
}

HRESULT BaseFilter::QueryFilterInfo(FILTER_INFO* info) {
  if (!info) return E_POINTER;
  FilterLock lock(this);
  // One place is kept for the terminator: with MAX_FILTER_NAME at 128, a longer name is cut to 127
  // characters.
  const std::size_t length = std::min<std::size_t>(m_name.size(), MAX_FILTER_NAME - 1);
  std::copy_n(m_name.data(), length, info->achName);
  info->achName[length] = 0;
  info->pGraph = m_graph;
  // This reference goes to the caller, who must release info->pGraph when it is not null.
  if (m_graph) m_graph->AddRef();
  return S_OK;
}

HRESULT BaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  FilterLock lock(this);
  m_graph = graph;
  // A null name becomes an empty one, since a string cannot be built from a null pointer.
  m_name = name ? name : u"";
  return S_OK;
}

HRESULT BaseFilter::QueryVendorInfo(LPWSTR*) { return E_NOTIMPL; }

}  // namespace ryxcommon::DS
