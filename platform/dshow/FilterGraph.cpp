/*
 * Keeps the list of named filters, connects their pins and moves the whole graph between stopped,
 * paused and running on one clock. Calls that build the graph or change its state take the
 * recursive graph lock; the helpers behind them, such as RemoveLocked and PauseLocked, expect it
 * to be held. State changes go through Transition, which visits the filters in the order
 * DownstreamFirst gives, and RunLocked passes through PauseLocked first. The list lock covers only
 * short edits and copies of filters_, each of which is counted in version_ when it changes the
 * list. Event calls go straight to events_ without the graph lock.
 */
#include "platform/dshow/FilterGraph.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <set>
#include <thread>

#include "platform/com/ClassRegistry.h"
#include "platform/dshow/Enumerators.h"
#include "platform/dshow/PinWalk.h"
#include "platform/dshow/SystemClasses.h"
#include "platform/dshow/SystemClock.h"

namespace {

// The worse of two results of a state walk: failures first, then a pending transition, then
// the live-source answer.
HRESULT Combine(HRESULT current, HRESULT next) {
  // The earliest failure is kept, because current holds what the walk has gathered so far. Among
  // successes, one filter answering VFW_S_CANT_CUE and another VFW_S_STATE_INTERMEDIATE gives
  // intermediate, so WaitState goes on polling.
  if (FAILED(current)) return current;
  if (FAILED(next)) return next;
  if (current == VFW_S_STATE_INTERMEDIATE || next == VFW_S_STATE_INTERMEDIATE) return VFW_S_STATE_INTERMEDIATE;
  if (current == VFW_S_CANT_CUE || next == VFW_S_CANT_CUE) return VFW_S_CANT_CUE;
  if (current == S_FALSE || next == S_FALSE) return S_FALSE;
  return S_OK;
}

}  // namespace

FilterGraph::FilterGraph(IUnknown* outer) : ComObjectBase(outer) {}

FilterGraph::~FilterGraph() {
  // The count reached 0; the filters may call back into the graph while they leave it, so hold
  // one reference that is never given back, keeping those calls from destroying it twice.
  GetInner()->AddRef();
  std::lock_guard<std::recursive_mutex> lock(graphLock_);
  StopLocked();
  // Each pass lets go of the list lock before removing the filter, because RemoveLocked takes that
  // non-recursive lock itself and calls into the filter. Forget erases the entry, which is what
  // ends the loop.
  while (true) {
    ComPtr<IBaseFilter> first;
    {
      std::lock_guard<std::mutex> list(listLock_);
      if (filters_.empty()) break;
      first = filters_.front().filter;
    }
    RemoveLocked(first);
  }
}

HRESULT FilterGraph::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  // These three interfaces form one inheritance chain, so a single IFilterGraph2 pointer answers
  // for each of them. The casts are needed because the class has several interface bases, each at
  // its own address.
  if (riid == IID_IFilterGraph || riid == IID_IGraphBuilder || riid == IID_IFilterGraph2)
    return GetInterface(static_cast<IFilterGraph2*>(this), ppv);
  if (riid == IID_IMediaControl) return GetInterface(static_cast<IMediaControl*>(this), ppv);
  if (riid == IID_IMediaEvent || riid == IID_IMediaEventEx) return GetInterface(static_cast<IMediaEventEx*>(this), ppv);
  if (riid == IID_IMediaEventSink) return GetInterface(static_cast<IMediaEventSink*>(this), ppv);
  if (riid == IID_IMediaFilter || riid == IID_IPersist) return GetInterface(static_cast<IMediaFilter*>(this), ppv);
  if (riid == IID_IAMGraphStreams) return GetInterface(static_cast<IAMGraphStreams*>(this), ppv);
  return ComObjectBase::NonDelegatingQueryInterface(riid, ppv);
}

// ---- the filter list ----

bool FilterGraph::Contains(IBaseFilter* filter) const {
  std::lock_guard<std::mutex> lock(listLock_);
  return std::any_of(filters_.begin(), filters_.end(), [filter](const Entry& e) { return e.filter.get() == filter; });
}

// A pin counts as in the graph when the filter that owns it is listed; a pin without an owner does
// not.
bool FilterGraph::PinInGraph(IPin* pin) const {
  ComPtr<IBaseFilter> owner = OwnerOf(pin);
  return owner && Contains(owner);
}

// The caller must hold listLock_; it is not taken here because AddFilter already has it and the
// mutex is not recursive. With "Mux" in the list, a second "Mux" becomes "Mux 0001", and an empty
// name becomes "0001". The result is false only when every number up to 9999 is taken.
bool FilterGraph::UniqueName(const std::u16string& wanted, std::u16string* name) const {
  // One place is left for the terminating null.
  constexpr std::size_t kMax = MAX_FILTER_NAME - 1;
  auto taken = [this](const std::u16string& candidate) {
    return std::any_of(filters_.begin(), filters_.end(), [&](const Entry& e) { return e.name == candidate; });
  };
  std::u16string base = wanted.substr(0, kMax);
  if (!base.empty() && !taken(base)) {
    *name = base;
    return true;
  }
  for (int n = 1; n <= 9999; ++n) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04d", n);
    std::u16string suffix = base.empty() ? u"" : u" ";
    for (const char* d = digits; *d; ++d) suffix += static_cast<char16_t>(*d);
    // Cuts the base, not the suffix: a base of full length loses five characters to make room for
    // " 0001".
    std::u16string candidate = base.substr(0, kMax - suffix.size()) + suffix;
    if (!taken(candidate)) {
      *name = candidate;
      return true;
    }
  }
  return false;
}

HRESULT FilterGraph::AddFilter(IBaseFilter* filter, LPCWSTR name) {
  if (!filter) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(graphLock_);
  // The same filter object is refused even under another name, while a name clash between two
  // different filters is settled with a number below.
  if (Contains(filter)) return VFW_E_DUPLICATE_NAME;
  std::u16string given = name ? std::u16string(name) : std::u16string();
  std::u16string unique;
  {
    std::lock_guard<std::mutex> list(listLock_);
    if (!UniqueName(given, &unique)) return VFW_E_DUPLICATE_NAME;
    // The entry goes in before JoinFilterGraph, so a filter that looks itself up during that call
    // is found. The list lock is released by then.
    filters_.push_back({ComPtr<IBaseFilter>(filter), unique});
    ++version_;
  }
  HRESULT hr = filter->JoinFilterGraph(static_cast<IFilterGraph2*>(this), unique.c_str());
  if (FAILED(hr)) {
    // A filter that refuses to join must not stay listed.
    Forget(filter);
    return hr;
  }
  // SetSyncSource reaches only the filters listed at the time, so a filter added later gets the
  // clock here.
  if (clock_) filter->SetSyncSource(clock_);
  // A null, empty or overlong name also ends in VFW_S_DUPLICATE_NAME, because the stored name then
  // differs from the given one.
  return unique == given ? S_OK : VFW_S_DUPLICATE_NAME;
}

HRESULT FilterGraph::RemoveFilter(IBaseFilter* filter) {
  if (!filter) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(graphLock_);
  return RemoveLocked(filter);
}

HRESULT FilterGraph::RemoveLocked(IBaseFilter* filter) {
  if (!Contains(filter)) return VFW_E_NOT_FOUND;
  // Keeps the filter alive past Forget, which drops the list's own reference while holding the
  // list lock.
  ComPtr<IBaseFilter> held(filter);
  if (state_ != State_Stopped) filter->Stop();
  // Has to come before Forget, because Disconnect turns down pins whose filter is no longer
  // listed. It frees the ends in the neighbouring filters too.
  for (const ComPtr<IPin>& pin : PinsOf(filter)) Disconnect(pin);
  filter->SetSyncSource(nullptr);
  filter->JoinFilterGraph(nullptr, nullptr);
  Forget(filter);
  return S_OK;
}

void FilterGraph::Forget(IBaseFilter* filter) {
  std::lock_guard<std::mutex> lock(listLock_);
  std::erase_if(filters_, [filter](const Entry& e) { return e.filter.get() == filter; });
  // Raised under the same lock as the edit, so enumerators with an older snapshot report that they
  // are out of sync.
  ++version_;
}

// Both lambdas capture a bare this, so the owner reference handed over with them is what keeps the
// graph alive while the enumerator exists.
HRESULT FilterGraph::EnumFilters(IEnumFilters** filters) {
  if (!filters) return E_POINTER;
  *filters = VersionedEnumerator<IEnumFilters, IBaseFilter>::Create(
      ComPtr<IUnknown>(GetOwner()),
      [this](LONG* version) {
        // List and version are read under one lock; otherwise a snapshot could pair an old list
        // with a new version and never be noticed as stale.
        std::lock_guard<std::mutex> lock(listLock_);
        *version = version_.load();
        std::vector<ComPtr<IBaseFilter>> list;
        for (const Entry& e : filters_) list.push_back(e.filter);
        return list;
      },
      [this] { return version_.load(); });
  return S_OK;
}

HRESULT FilterGraph::FindFilterByName(LPCWSTR name, IBaseFilter** filter) {
  if (!name || !filter) return E_POINTER;
  // The caller's reference is added while the lock is held, so the filter cannot leave the list
  // and be destroyed between the match and the AddRef.
  std::lock_guard<std::mutex> lock(listLock_);
  for (const Entry& e : filters_) {
    if (e.name == name) {
      *filter = e.filter.get();
      (*filter)->AddRef();
      return S_OK;
    }
  }
  *filter = nullptr;
  return VFW_E_NOT_FOUND;
}

// ---- connections ----

HRESULT FilterGraph::ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) {
  if (!out || !in) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(graphLock_);
  // Membership and direction have error codes of their own, by which Connect tells a wrong request
  // from pins that could not agree.
  if (!PinInGraph(out) || !PinInGraph(in)) return VFW_E_NOT_IN_GRAPH;
  if (!DirectionIs(out, PINDIR_OUTPUT) || !DirectionIs(in, PINDIR_INPUT)) return VFW_E_INVALID_DIRECTION;
  return out->Connect(in, type);
}

HRESULT FilterGraph::Connect(IPin* out, IPin* in) {
  if (!out || !in) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(graphLock_);
  // Forgets an Abort made before this call; only one that arrives during the search counts.
  aborted_ = false;
  const HRESULT direct = ConnectDirect(out, in, nullptr);
  // These failures have nothing to do with media types, so a converter in between could not cure
  // them. Other failures go on to the converter search.
  if (SUCCEEDED(direct) || direct == VFW_E_NOT_IN_GRAPH || direct == VFW_E_INVALID_DIRECTION ||
      direct == VFW_E_ALREADY_CONNECTED || direct == VFW_E_NOT_STOPPED)
    return direct;
  return ConnectThroughConverter(out, in);
}

// Tries to build out -> converter -> in with each converter class in turn. The one that fits stays
// in the graph under a generated name, since it is added without one.
HRESULT FilterGraph::ConnectThroughConverter(IPin* out, IPin* in) {
  for (const CLSID& clsid : ConverterClasses()) {
    // Checked once per converter class, so an attempt already under way is finished first.
    if (aborted_) return E_ABORT;
    ComPtr<IBaseFilter> converter;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC, IID_IBaseFilter, converter.ppv()))) continue;
    if (FAILED(AddFilter(converter, nullptr))) continue;
    bool upstream = false;
    for (const ComPtr<IPin>& pin : PinsOf(converter)) {
      // One pass does both halves: it looks for a free input that connects to out, and from then
      // on for a free output that connects to in. An output listed before that input is passed
      // over.
      if (!upstream && DirectionIs(pin, PINDIR_INPUT) && !PeerOf(pin)) upstream = SUCCEEDED(ConnectDirect(out, pin, nullptr));
      else if (upstream && DirectionIs(pin, PINDIR_OUTPUT) && !PeerOf(pin) && SUCCEEDED(ConnectDirect(pin, in, nullptr)))
        return S_OK;
    }
    // Also undoes a half-made chain: removal disconnects both ends, which leaves out free for the
    // next class.
    RemoveLocked(converter);
  }
  return VFW_E_CANNOT_CONNECT;
}

HRESULT FilterGraph::Disconnect(IPin* pin) {
  if (!pin) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(graphLock_);
  if (!PinInGraph(pin)) return VFW_E_NOT_IN_GRAPH;
  // Read before the pin is disconnected, because afterwards the pin can no longer name its peer.
  ComPtr<IPin> peer = PeerOf(pin);
  const HRESULT hr = pin->Disconnect();
  // A connection has two ends: leave neither half-connected.
  if (SUCCEEDED(hr) && peer) peer->Disconnect();
  return hr;
}

HRESULT FilterGraph::Reconnect(IPin* pin) { return ReconnectEx(pin, nullptr); }

HRESULT FilterGraph::ReconnectEx(IPin* pin, const AM_MEDIA_TYPE* type) {
  if (!pin) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(graphLock_);
  if (!PinInGraph(pin)) return VFW_E_NOT_IN_GRAPH;
  // Unlike Disconnect, which leaves this to the pin, a reconnection is refused here unless the
  // whole graph is stopped.
  if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
  ComPtr<IPin> peer = PeerOf(pin);
  if (!peer) return VFW_E_NOT_CONNECTED;
  // The caller may pass either end, but Connect has to be called on the output pin.
  IPin* out = DirectionIs(pin, PINDIR_OUTPUT) ? pin : peer.get();
  IPin* in = out == pin ? peer.get() : pin;
  // The variables out and in are bare pointers; these references keep both pins alive while
  // nothing connects them.
  ComPtr<IPin> keepOut(out), keepIn(in);
  out->Disconnect();
  in->Disconnect();
  // When this fails, both pins are left disconnected and the caller has to connect them again.
  return out->Connect(in, type);
}

HRESULT FilterGraph::Render(IPin*) { return E_NOTIMPL; }
HRESULT FilterGraph::RenderFile(LPCWSTR, LPCWSTR) { return E_NOTIMPL; }
HRESULT FilterGraph::AddSourceFilter(LPCWSTR, LPCWSTR, IBaseFilter** filter) {
  // Clears the result so that the caller is not left with a stray pointer to release.
  if (filter) *filter = nullptr;
  return E_NOTIMPL;
}
HRESULT FilterGraph::SetLogFile(DWORD_PTR) { return E_NOTIMPL; }

// Takes no lock, because Connect holds the graph lock for its whole search and an abort that
// waited for it would come too late. The flag stays set until the next Connect.
HRESULT FilterGraph::Abort() {
  aborted_ = true;
  return S_OK;
}

HRESULT FilterGraph::ShouldOperationContinue() { return aborted_ ? S_FALSE : S_OK; }

HRESULT FilterGraph::AddSourceFilterForMoniker(IMoniker*, IBindCtx*, LPCWSTR, IBaseFilter** filter) {
  if (filter) *filter = nullptr;
  return E_NOTIMPL;
}
HRESULT FilterGraph::RenderEx(IPin*, DWORD, DWORD*) { return E_NOTIMPL; }

// ---- IDispatch: nothing is scripted here ----

HRESULT FilterGraph::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}
HRESULT FilterGraph::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }
HRESULT FilterGraph::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }
HRESULT FilterGraph::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) { return E_NOTIMPL; }

// ---- state ----

std::vector<ComPtr<IBaseFilter>> FilterGraph::DownstreamFirst() {
  std::vector<ComPtr<IBaseFilter>> all;
  {
    std::lock_guard<std::mutex> lock(listLock_);
    // Works on a copy, so that the calls into pins and filters below run without the list lock.
    for (const Entry& e : filters_) all.push_back(e.filter);
  }
  // Depth first along the outputs; a filter is placed after everything it feeds.
  std::vector<ComPtr<IBaseFilter>> order;
  std::set<IBaseFilter*> seen;
  std::function<void(IBaseFilter*)> visit = [&](IBaseFilter* filter) {
    // Marked before its outputs are followed, so a filter reached by two branches is placed once
    // and a loop of connections ends.
    if (!seen.insert(filter).second) return;
    for (const ComPtr<IPin>& pin : PinsOf(filter)) {
      if (!DirectionIs(pin, PINDIR_OUTPUT)) continue;
      ComPtr<IPin> peer = PeerOf(pin);
      ComPtr<IBaseFilter> next = peer ? OwnerOf(peer) : ComPtr<IBaseFilter>();
      // A peer whose filter is not in the copy is left out of the order.
      if (next && std::any_of(all.begin(), all.end(), [&](const ComPtr<IBaseFilter>& f) { return f.get() == next.get(); }))
        visit(next);
    }
    // Added after the recursion: with source -> decoder -> renderer, starting at the source gives
    // renderer, decoder, source.
    order.push_back(ComPtr<IBaseFilter>(filter));
  };
  // Every filter is a starting point, so unconnected filters and separate chains are included.
  for (const ComPtr<IBaseFilter>& filter : all) visit(filter);
  return order;
}

// A null clock set by the caller counts as a choice and is not replaced. PauseLocked calls this
// while state_ is still stopped, as SetSyncSource demands. If no clock can be made, the graph goes
// on without one.
void FilterGraph::EnsureClock() {
  if (clock_ || clockChosen_) return;
  SetDefaultSyncSource();
}

HRESULT FilterGraph::SetDefaultSyncSource() {
  std::lock_guard<std::recursive_mutex> lock(graphLock_);
  ComPtr<IReferenceClock> clock;
  HRESULT hr = CreateAggregatable<SystemClock>(nullptr, IID_IReferenceClock, clock.ppv());
  if (FAILED(hr)) return hr;
  return SetSyncSource(clock);
}

// The clock changes only while stopped, because start_ and pausedStreamTime_ are measured against
// it.
HRESULT FilterGraph::SetSyncSource(IReferenceClock* clock) {
  std::lock_guard<std::recursive_mutex> lock(graphLock_);
  if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
  clock_ = clock;
  clockChosen_ = true;
  for (const ComPtr<IBaseFilter>& filter : DownstreamFirst()) filter->SetSyncSource(clock);
  return S_OK;
}

HRESULT FilterGraph::GetSyncSource(IReferenceClock** clock) {
  if (!clock) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(graphLock_);
  *clock = clock_.get();
  // A graph without a clock answers S_OK with a null pointer.
  if (*clock) (*clock)->AddRef();
  return S_OK;
}

HRESULT FilterGraph::GetClassID(CLSID* classId) {
  if (!classId) return E_POINTER;
  *classId = CLSID_FilterGraph;
  return S_OK;
}

// Makes one state call on each filter, renderers first, so that a filter is ready before those
// upstream start sending to it. state_ takes the target value only after the walk; start matters
// only for Run.
HRESULT FilterGraph::Transition(FILTER_STATE target, REFERENCE_TIME start) {
  HRESULT result = S_OK;
  for (const ComPtr<IBaseFilter>& filter : DownstreamFirst()) {
    HRESULT hr = target == State_Running ? filter->Run(start) : target == State_Paused ? filter->Pause() : filter->Stop();
    if (FAILED(hr)) {
      if (target != State_Stopped) {
        // A graph that cannot reach the state is left stopped, every filter with it.
        for (const ComPtr<IBaseFilter>& each : DownstreamFirst()) each->Stop();
        state_ = State_Stopped;
        hasRun_ = false;
        events_.EndRun();
        return hr;
      }
      // Only a failed Stop gets here. The walk goes on so that the remaining filters are stopped
      // too, and the first failure is reported.
      result = SUCCEEDED(result) ? hr : result;
      continue;
    }
    result = Combine(result, hr);
  }
  state_ = target;
  return result;
}

// From Running it records how far the stream has come; from Stopped it prepares the clock and the
// event queue for a new run. Then both walk the filters.
HRESULT FilterGraph::PauseLocked() {
  if (state_ == State_Paused) return S_OK;
  if (state_ == State_Running) {
    REFERENCE_TIME now = 0;
    if (clock_) clock_->GetTime(&now);
    // Stream time is negative when the pause falls inside the start offset: with start_ at 1100000
    // and the clock at 1050000 it would be -50000, so 0 is stored.
    pausedStreamTime_ = clock_ ? std::max<REFERENCE_TIME>(0, now - start_) : 0;
  } else {
    EnsureClock();
    pausedStreamTime_ = 0;
    int renderers = 0;
    for (const ComPtr<IBaseFilter>& filter : DownstreamFirst()) {
      bool inputs = false, outputs = false;
      for (const ComPtr<IPin>& pin : PinsOf(filter)) (DirectionIs(pin, PINDIR_OUTPUT) ? outputs : inputs) = true;
      // A renderer here is a filter with at least one input and no output; a filter without pins
      // is not counted.
      if (inputs && !outputs) ++renderers;
    }
    // Set up before the walk, so the queue is ready for events that filters post while they pause.
    events_.BeginRun(renderers);
  }
  return Transition(State_Paused, 0);
}

HRESULT FilterGraph::RunLocked(REFERENCE_TIME start) {
  if (state_ == State_Running) return S_OK;
  // Read before PauseLocked changes state_. A graph paused straight from Stopped has not run yet,
  // so it gets a fresh start.
  const bool resuming = state_ == State_Paused && hasRun_;
  HRESULT hr = PauseLocked();
  if (FAILED(hr)) return hr;
  // Zero asks for a start time to be chosen; without a clock it stays zero. Fresh at clock
  // 50000000, the start is 50100000. Paused at stream time 30000000 and resumed at clock 90000000,
  // it is 60000000, so stream time goes on from 30000000.
  if (start == 0 && clock_) {
    REFERENCE_TIME now = 0;
    clock_->GetTime(&now);
    // From Stopped the stream starts a little after now; a resumed stream continues exactly
    // where the pause left it, so no sample is stamped earlier than one before the pause.
    start = resuming ? now - pausedStreamTime_ : now + kRunOffset;
  }
  start_ = start;
  hasRun_ = true;
  // Keeps an answer from the pause step, such as VFW_S_CANT_CUE, unless the run step gives a worse
  // one.
  return Combine(hr, Transition(State_Running, start));
}

HRESULT FilterGraph::StopLocked() {
  if (state_ == State_Stopped) return S_OK;
  // Running filters go through Paused on their way to Stopped. The result is dropped, because the
  // stop walk follows in either case.
  if (state_ == State_Running) Transition(State_Paused, 0);
  const HRESULT hr = Transition(State_Stopped, 0);
  state_ = State_Stopped;
  // Makes the next RunLocked a fresh start, not a resumption.
  hasRun_ = false;
  events_.EndRun();
  return hr;
}

HRESULT FilterGraph::Run() {
  std::lock_guard<std::recursive_mutex> lock(graphLock_);
  // Zero lets RunLocked take the start time from the clock.
  return RunLocked(0);
}

HRESULT FilterGraph::Run(REFERENCE_TIME start) {
  std::lock_guard<std::recursive_mutex> lock(graphLock_);
  return RunLocked(start);
}

HRESULT FilterGraph::Pause() {
  std::lock_guard<std::recursive_mutex> lock(graphLock_);
  return PauseLocked();
}

HRESULT FilterGraph::Stop() {
  std::lock_guard<std::recursive_mutex> lock(graphLock_);
  return StopLocked();
}

HRESULT FilterGraph::StopWhenReady() { return Stop(); }

// Waits without the graph lock, so another thread can pause or stop the graph meanwhile. The state
// handed out is the one read on entry.
HRESULT FilterGraph::WaitState(DWORD milliseconds, FILTER_STATE* state) {
  if (!state) return E_POINTER;
  *state = state_.load();
  std::vector<ComPtr<IBaseFilter>> filters = DownstreamFirst();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (true) {
    HRESULT result = S_OK;
    for (const ComPtr<IBaseFilter>& filter : filters) {
      FILTER_STATE own;
      // Each filter is asked without waiting, so the time limit covers the graph as a whole and
      // does not add up filter by filter.
      result = Combine(result, filter->GetState(0, &own));
    }
    if (result != VFW_S_STATE_INTERMEDIATE || milliseconds == 0) return result;
    // At the deadline the caller gets VFW_S_STATE_INTERMEDIATE, which is a success code.
    if (milliseconds != INFINITE && std::chrono::steady_clock::now() >= deadline) return result;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

HRESULT FilterGraph::GetState(LONG milliseconds, OAFilterState* state) {
  if (!state) return E_POINTER;
  FILTER_STATE own;
  // The cast turns -1 into INFINITE, as it does for the event waits below.
  const HRESULT hr = WaitState(static_cast<DWORD>(milliseconds), &own);
  *state = own;
  return hr;
}

HRESULT FilterGraph::GetState(DWORD milliseconds, FILTER_STATE* state) { return WaitState(milliseconds, state); }

HRESULT FilterGraph::RenderFile(BSTR) { return E_NOTIMPL; }
HRESULT FilterGraph::AddSourceFilter(BSTR, IDispatch** unknown) {
  if (unknown) *unknown = nullptr;
  return E_NOTIMPL;
}
HRESULT FilterGraph::get_FilterCollection(IDispatch** unknown) {
  if (unknown) *unknown = nullptr;
  return E_NOTIMPL;
}
HRESULT FilterGraph::get_RegFilterCollection(IDispatch** unknown) {
  if (unknown) *unknown = nullptr;
  return E_NOTIMPL;
}

// ---- events ----

HRESULT FilterGraph::GetEventHandle(OAEVENT* event) {
  if (!event) return E_POINTER;
  *event = reinterpret_cast<OAEVENT>(events_.Handle());
  return S_OK;
}

HRESULT FilterGraph::GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG milliseconds) {
  return events_.GetEvent(code, param1, param2, static_cast<DWORD>(milliseconds));
}

HRESULT FilterGraph::WaitForCompletion(LONG milliseconds, LONG* code) {
  return events_.WaitForCompletion(static_cast<DWORD>(milliseconds), code);
}

HRESULT FilterGraph::CancelDefaultHandling(LONG code) {
  // Default handling can be switched only for EC_COMPLETE.
  if (code != EC_COMPLETE) return E_INVALIDARG;
  events_.SetDefaultHandling(code, false);
  return S_OK;
}

HRESULT FilterGraph::RestoreDefaultHandling(LONG code) {
  if (code != EC_COMPLETE) return E_INVALIDARG;
  events_.SetDefaultHandling(code, true);
  return S_OK;
}

// None of the events raised here carries an allocated parameter.
HRESULT FilterGraph::FreeEventParams(LONG, LONG_PTR, LONG_PTR) { return S_OK; }

// Window messages are not built; only clearing the window is accepted.
HRESULT FilterGraph::SetNotifyWindow(OAHWND window, LONG, LONG_PTR) { return window == 0 ? S_OK : E_NOTIMPL; }

HRESULT FilterGraph::SetNotifyFlags(LONG flags) {
  // An unknown bit makes the whole call fail, so the setting stays as it was.
  if (flags != 0 && flags != AM_MEDIAEVENT_NONOTIFY) return E_INVALIDARG;
  events_.SetNoNotify(flags == AM_MEDIAEVENT_NONOTIFY);
  return S_OK;
}

HRESULT FilterGraph::GetNotifyFlags(LONG* flags) {
  if (!flags) return E_POINTER;
  *flags = events_.NoNotify() ? AM_MEDIAEVENT_NONOTIFY : 0;
  return S_OK;
}

HRESULT FilterGraph::Notify(LONG code, LONG_PTR param1, LONG_PTR param2) {
  events_.Notify(code, param1, param2);
  return S_OK;
}

// ---- IAMGraphStreams ----

HRESULT FilterGraph::FindUpstreamInterface(IPin* pin, REFIID riid, void** ppv, DWORD flags) {
  // Searches against the data flow and returns the first match. Each step asks the input pin, the
  // output connected to it and that output's filter, as flags allow, then goes depth first into
  // the filter's inputs. With none of the three flags set, nothing is asked and the answer is
  // E_NOINTERFACE.
  if (!pin || !ppv) return E_POINTER;
  *ppv = nullptr;
  std::set<IPin*> seen;
  std::function<bool(IPin*)> search = [&](IPin* input) -> bool {
    // Ends the search on loops and keeps an input reached twice from being searched again.
    if (!seen.insert(input).second) return false;
    if ((flags & AM_INTF_SEARCH_INPUT_PIN) && SUCCEEDED(input->QueryInterface(riid, ppv))) return true;
    ComPtr<IPin> out = PeerOf(input);
    if (!out) return false;
    if ((flags & AM_INTF_SEARCH_OUTPUT_PIN) && SUCCEEDED(out->QueryInterface(riid, ppv))) return true;
    ComPtr<IBaseFilter> filter = OwnerOf(out);
    if (!filter) return false;
    if ((flags & AM_INTF_SEARCH_FILTER) && SUCCEEDED(filter->QueryInterface(riid, ppv))) return true;
    for (const ComPtr<IPin>& next : PinsOf(filter))
      if (DirectionIs(next, PINDIR_INPUT) && search(next)) return true;
    return false;
  };
  return search(pin) ? S_OK : E_NOINTERFACE;
}

HRESULT FilterGraph::SyncUsingStreamOffset(BOOL useStreamOffset) {
  std::lock_guard<std::recursive_mutex> lock(graphLock_);
  syncUsingStreamOffset_ = useStreamOffset != FALSE;
  return S_OK;
}

HRESULT FilterGraph::SetMaxGraphLatency(REFERENCE_TIME maxLatency) {
  // Zero is accepted; the stored limit is never negative.
  if (maxLatency < 0) return E_INVALIDARG;
  std::lock_guard<std::recursive_mutex> lock(graphLock_);
  maxGraphLatency_ = maxLatency;
  return S_OK;
}
