#pragma once
// The base of every filter of our own: the COM identity with an inner unknown for aggregation,
// the filter mutex, the Stop/Pause/Run state machine, the clock, the graph and the name.
//
// A filter derives from BaseFilter (and from its other interfaces, each with
// LV_DELEGATING_UNKNOWN), embeds its pins, answers GetPinCount and GetPin, and is created through
// CreateFilter. Filters of the older family (one private interface, no persistence, a fixed pair
// of pins) use the same base: with a pin set that never changes, the pin enumerator's version
// check never fires, which is what their own enumerators did.
#include <atomic>
#include <string>

#include "media/framework/SyncObject.h"
#include "platform/com/ComObjectBase.h"
#include "platform/com/ComPtr.h"
#include "platform/dshow/FilterInterfaces.h"

namespace ryxcommon::DS {

class BasePin;

class BaseFilter : public IBaseFilter, public ComObjectBase {
 public:
  LV_DELEGATING_UNKNOWN

  // IPersist
  HRESULT GetClassID(CLSID* classId) override;
  // IMediaFilter
  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME start) override;
  // The timeout is ignored: a state change is complete when the call returns.
  HRESULT GetState(DWORD milliseconds, FILTER_STATE* state) override;
  HRESULT SetSyncSource(IReferenceClock* clock) override;
  HRESULT GetSyncSource(IReferenceClock** clock) override;
  // IBaseFilter
  HRESULT EnumPins(IEnumPins** pins) override;
  HRESULT FindPin(LPCWSTR id, IPin** pin) override;
  HRESULT QueryFilterInfo(FILTER_INFO* info) override;
  HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
  HRESULT QueryVendorInfo(LPWSTR* vendorInfo) override;

  virtual int GetPinCount() = 0;
  // No reference is added; null past the last pin.
  virtual BasePin* GetPin(int index) = 0;

  // Raised by filters whose pin set changes; open pin enumerators then answer
  // VFW_E_ENUM_OUT_OF_SYNC until they are reset.
  LONG PinListVersion() const { return m_pinListVersion; }
  void BumpVersion() { ++m_pinListVersion; }

  // Filters of the older family keep its pin rules: their enumerators answer Next for 0 items
  // with E_INVALIDARG (the newer family's with S_OK), hand out one item to a Next without a
  // fetched count and answer Skip with S_FALSE once it reaches the end; the input connects and
  // disconnects whatever the output's state, leaving the output's connection alone.
  virtual bool OlderFamily() const { return false; }

  // The filter mutex: every pin and the pins' allocators lock with it. Re-entrant.
  ryxcommon::OS::Mutex& FilterMutex() { return m_mutex; }
  // Read with the filter mutex held.
  FILTER_STATE State() const { return m_state; }
  REFERENCE_TIME StreamStartTime() const { return m_startTime; }
  IFilterGraph* Graph() const { return m_graph; }

 protected:
  // objectCounter (may be null) is incremented for the object's life.
  BaseFilter(IUnknown* outer, LONG* objectCounter, REFCLSID classId);
  ~BaseFilter() override;

  // IUnknown, IBaseFilter, IMediaFilter, IPersist; derived filters add theirs and call this last.
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // Called with the filter mutex held when the filter leaves Stopped, and when it returns to it.
  // The default commits (and decommits) the allocator in use of every output pin; a failed
  // commit keeps the filter stopped and is returned.
  virtual HRESULT StartStreaming();
  virtual void StopStreaming();

 private:
  std::atomic<LONG> m_pinListVersion{1};
  LONG* const m_objectCounter;
  const CLSID m_classId;
  FILTER_STATE m_state = State_Stopped;
  REFERENCE_TIME m_startTime = 0;
  ComPtr<IReferenceClock> m_clock;
  IFilterGraph* m_graph = nullptr;  // the graph holds us; no reference back
  std::u16string m_name;
  ryxcommon::OS::Mutex m_mutex;
};

// Holds a filter's mutex for a scope.
class FilterLock {
 public:
  explicit FilterLock(BaseFilter* filter) : m_lock(&filter->FilterMutex()) {}

 private:
  ryxcommon::OS::Lock m_lock;
};

// The creation function of a filter class: an outer unknown may ask only for IID_IUnknown
// (E_INVALIDARG, out pointer cleared); E_OUTOFMEMORY when the filter cannot be built; otherwise
// the inner unknown's answer for riid, so a failed query leaves nothing alive. T is built as
// T(outer, objectCounter, args...).
template <class T, class... Args>
HRESULT CreateFilter(LONG* objectCounter, IUnknown* outer, REFIID riid, void** ppv, Args&&... args) {
  return CreateAggregatable<T>(outer, riid, ppv, objectCounter, std::forward<Args>(args)...);
}

}  // namespace ryxcommon::DS
