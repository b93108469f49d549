#pragma once
// The filter graph manager: the filters of a graph by name, their connections, the state of the
// whole graph with its reference clock, and the event queue.
//
// Two locks: the graph lock serialises building and state changes (callers' threads); the list
// lock guards only the filter list and is never held while a filter is called, so streaming
// threads can look filters up (FindFilterByName, EnumFilters) and post events while the graph
// is stopping them.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/ComObjectBase.h"
#include "platform/com/ComPtr.h"
#include "platform/dshow/GraphEventQueue.h"
#include "platform/dshow/GraphInterfaces.h"

class FilterGraph final : public ComObjectBase,
                          public IFilterGraph2,
                          public IMediaControl,
                          public IMediaEventEx,
                          public IMediaEventSink,
                          public IMediaFilter,
                          public IAMGraphStreams {
 public:
  explicit FilterGraph(IUnknown* outer);
  LV_DELEGATING_UNKNOWN

  // Stream time starts this long after the clock time at which Run is called from Stopped.
  static constexpr REFERENCE_TIME kRunOffset = 100000;  // 10 ms

  // IFilterGraph
  HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) override;
  HRESULT RemoveFilter(IBaseFilter* filter) override;
  HRESULT EnumFilters(IEnumFilters** filters) override;
  HRESULT FindFilterByName(LPCWSTR name, IBaseFilter** filter) override;
  HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) override;
  HRESULT Reconnect(IPin* pin) override;
  HRESULT Disconnect(IPin* pin) override;
  HRESULT SetDefaultSyncSource() override;
  // IGraphBuilder
  HRESULT Connect(IPin* out, IPin* in) override;
  HRESULT Render(IPin* out) override;
  HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) override;
  HRESULT AddSourceFilter(LPCWSTR file, LPCWSTR filterName, IBaseFilter** filter) override;
  HRESULT SetLogFile(DWORD_PTR file) override;
  HRESULT Abort() override;
  HRESULT ShouldOperationContinue() override;
  // IFilterGraph2
  HRESULT AddSourceFilterForMoniker(IMoniker* moniker, IBindCtx* context, LPCWSTR filterName,
                                    IBaseFilter** filter) override;
  HRESULT ReconnectEx(IPin* pin, const AM_MEDIA_TYPE* type) override;
  HRESULT RenderEx(IPin* out, DWORD flags, DWORD* context) override;

  // IDispatch (of IMediaControl and IMediaEvent)
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* argError) override;
  // IMediaControl (Stop and Pause serve IMediaFilter too)
  HRESULT Run() override;
  HRESULT Pause() override;
  HRESULT Stop() override;
  HRESULT GetState(LONG milliseconds, OAFilterState* state) override;
  HRESULT RenderFile(BSTR file) override;
  HRESULT AddSourceFilter(BSTR file, IDispatch** unknown) override;
  HRESULT get_FilterCollection(IDispatch** unknown) override;
  HRESULT get_RegFilterCollection(IDispatch** unknown) override;
  HRESULT StopWhenReady() override;
  // IMediaEvent, IMediaEventEx
  HRESULT GetEventHandle(OAEVENT* event) override;
  HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG milliseconds) override;
  HRESULT WaitForCompletion(LONG milliseconds, LONG* code) override;
  HRESULT CancelDefaultHandling(LONG code) override;
  HRESULT RestoreDefaultHandling(LONG code) override;
  HRESULT FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) override;
  HRESULT SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instanceData) override;
  HRESULT SetNotifyFlags(LONG flags) override;
  HRESULT GetNotifyFlags(LONG* flags) override;
  // IMediaEventSink
  HRESULT Notify(LONG code, LONG_PTR param1, LONG_PTR param2) override;
  // IMediaFilter
  HRESULT GetClassID(CLSID* classId) override;
  HRESULT Run(REFERENCE_TIME start) override;
  HRESULT GetState(DWORD milliseconds, FILTER_STATE* state) override;
  HRESULT SetSyncSource(IReferenceClock* clock) override;
  HRESULT GetSyncSource(IReferenceClock** clock) override;
  // IAMGraphStreams
  HRESULT FindUpstreamInterface(IPin* pin, REFIID riid, void** ppv, DWORD flags) override;
  HRESULT SyncUsingStreamOffset(BOOL useStreamOffset) override;
  HRESULT SetMaxGraphLatency(REFERENCE_TIME maxLatency) override;

 protected:
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

 private:
  struct Entry {
    ComPtr<IBaseFilter> filter;
    std::u16string name;
  };

  ~FilterGraph() override;

  // The filters, renderers first: every filter comes before the filters upstream of it.
  std::vector<ComPtr<IBaseFilter>> DownstreamFirst();
  bool Contains(IBaseFilter* filter) const;
  bool PinInGraph(IPin* pin) const;
  // A name no filter has: the name itself, else the name followed by " 0001" ... " 9999".
  bool UniqueName(const std::u16string& wanted, std::u16string* name) const;
  HRESULT RemoveLocked(IBaseFilter* filter);
  // Takes the filter off the list; the caller still holds it, so it is not destroyed under the lock.
  void Forget(IBaseFilter* filter);
  HRESULT ConnectThroughConverter(IPin* out, IPin* in);
  // Walks the filters (renderers first) with one state call; stops them all again when one fails.
  HRESULT Transition(FILTER_STATE target, REFERENCE_TIME start);
  HRESULT PauseLocked();
  HRESULT RunLocked(REFERENCE_TIME start);
  HRESULT StopLocked();
  HRESULT WaitState(DWORD milliseconds, FILTER_STATE* state);
  void EnsureClock();

  std::recursive_mutex graphLock_;
  mutable std::mutex listLock_;
  std::vector<Entry> filters_;
  std::atomic<LONG> version_{0};

  std::atomic<FILTER_STATE> state_{State_Stopped};
  ComPtr<IReferenceClock> clock_;
  bool clockChosen_ = false;  // SetSyncSource was called (null: run without a clock)
  REFERENCE_TIME start_ = 0;
  REFERENCE_TIME pausedStreamTime_ = 0;  // stream time reached when a running graph paused
  bool hasRun_ = false;                  // ran since the last Stop
  bool syncUsingStreamOffset_ = false;
  REFERENCE_TIME maxGraphLatency_ = 0;
  std::atomic<bool> aborted_{false};

  GraphEventQueue events_;
};
