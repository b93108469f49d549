/*
 * Calls from a front end go through Record, which lists the call, wakes waiting tests, raises the
 * events tied to it and then looks up its result. Events pass through a queue to the engine's
 * thread, which hands them to the sink. One mutex guards the tables, lists and queue, and one
 * condition variable signals both new events and new calls. The mutex is not recursive, so it must
 * be free whenever Record, Raise or the sink is called.
 */
#include "engine/testsupport/FakeVendaroCore.h"

#include <algorithm>
#include <chrono>

namespace {

// The limit of both timed waits, so that a call or event that fails to come ends the test's wait
// instead of hanging it.
constexpr auto kLongWait = std::chrono::seconds(60);

}  // namespace

// The thread uses the lock, the condition and the queue at once, so m_thread has to stay the last
// member declared: members are initialised in that order.
FakeVendaroCore::FakeVendaroCore() : m_thread([this] { Deliver(); }) {}

// Deliver empties the queue before it ends, so a sink still registered must stay valid until the
// join returns. The destructor must not run on the engine's thread, which cannot join itself.
FakeVendaroCore::~FakeVendaroCore() {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_ending = true;
  }
  m_changed.notify_all();
  m_thread.join();
}

EngineFactory FakeVendaroCore::Factory() {
  EngineFactory factory;
  factory.create = [this](VDCore::IVendaroCore** core, VDCore::IVendaroCoreSink* sink) {
    *core = nullptr;
    // The sink is stored only after the call is recorded, so an event tied to the first
    // "CreateVendaroCore" finds no sink and counts as delivered without reaching one.
    if (FAILED(Record("CreateVendaroCore")) || sink == nullptr) return;
    std::lock_guard<std::mutex> hold(m_lock);
    m_sink = sink;
    *core = this;
  };
  factory.destroy = [this](VDCore::IVendaroCore* core) {
    if (core == nullptr) return;
    // The sink is cleared last, so events tied to "Shutdown" or "DestroyVendaroCore" still reach
    // it. Nothing is deleted here, and create can hand the engine out again.
    Shutdown();
    Record("DestroyVendaroCore");
    std::lock_guard<std::mutex> hold(m_lock);
    m_sink = nullptr;
  };
  return factory;
}

void FakeVendaroCore::FailCall(const std::string& name, HRESULT result) {
  std::lock_guard<std::mutex> hold(m_lock);
  // The result holds for later calls of that name until it is replaced; setting S_OK lets them
  // succeed again.
  m_results[name] = result;
}

void FakeVendaroCore::SetTimecodeCapabilities(bool timecode, bool burnIn) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_timecode[0] = timecode;
  m_timecode[1] = burnIn;
}

void FakeVendaroCore::SetStatistics(const EncodingStatistics& statistics) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_statistics = statistics;
}

void FakeVendaroCore::SetConnectionStates(const publish::StatisticsTable& table) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_connections = table;
}

void FakeVendaroCore::SetServerState(const std::string& url, int32_t state) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_serverStates[url] = state;
}

void FakeVendaroCore::SetStreamState(const std::string& url, const std::string& name, int32_t state) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_streamStates[{url, name}] = state;
}

void FakeVendaroCore::SetFileState(const std::u16string& path, int32_t state) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_fileStates[path] = state;
}

void FakeVendaroCore::RaiseDuring(const std::string& call, const Event& event) {
  std::lock_guard<std::mutex> hold(m_lock);
  // One call can have several events, raised in the order they were added. They are not used up:
  // the same call raises them again each time.
  m_raiseDuring.emplace(call, event);
}

void FakeVendaroCore::Raise(const Event& event, bool wait) {
  // The queue and the waiting caller share the record, so it outlives whichever of them lets go
  // first, also after a time-out.
  auto pending = std::make_shared<Pending>();
  pending->event = event;
  std::unique_lock<std::mutex> hold(m_lock);
  m_events.push_back(pending);
  m_changed.notify_all();
  if (!wait) return;
  // With wait this must not run on the engine's thread, for example inside OnEvent: the thread
  // would wait for itself until the time-out. The entry is added directly because the lock is held
  // here and Record would take it again.
  if (!m_changed.wait_for(hold, kLongWait, [&] { return pending->delivered; })) m_calls.push_back("EventNotDelivered");
}

bool FakeVendaroCore::HasSink() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_sink != nullptr;
}

void FakeVendaroCore::Deliver() {
  std::unique_lock<std::mutex> hold(m_lock);
  for (;;) {
    m_changed.wait(hold, [&] { return m_ending || !m_events.empty(); });
    // An end request counts only once the queue is empty, so events raised before it are still
    // delivered.
    if (m_events.empty()) return;
    const std::shared_ptr<Pending> pending = m_events.front();
    m_events.pop_front();
    // The sink is read under the lock but called without it, since it may call back into the
    // engine, and Record would then block on the lock.
    VDCore::IVendaroCoreSink* sink = m_sink;
    hold.unlock();
    const Event& e = pending->event;
    if (sink != nullptr) sink->OnEvent(e.category.c_str(), e.name.c_str(), e.text1.c_str(), e.text2.c_str());
    hold.lock();
    // This is set even when there was no sink, so a waiting Raise returns at once instead of
    // running into its time-out.
    pending->delivered = true;
    m_changed.notify_all();
  }
}

std::vector<std::string> FakeVendaroCore::Calls() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_calls;
}

std::vector<CaptureSettings> FakeVendaroCore::SettingsCalls() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_settings;
}

bool FakeVendaroCore::WaitForCall(const std::string& name, int count) {
  std::unique_lock<std::mutex> hold(m_lock);
  // The count covers the calls since construction, not since this wait began: after Start, Stop,
  // Start a wait for two "Start" calls returns at once.
  return m_changed.wait_for(hold, kLongWait, [&] { return std::count(m_calls.begin(), m_calls.end(), name) >= count; });
}

HRESULT FakeVendaroCore::Record(const std::string& name) {
  std::vector<Event> raised;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_calls.push_back(name);
    const auto range = m_raiseDuring.equal_range(name);
    // The events are copied so that they can be raised after the lock is released.
    for (auto it = range.first; it != range.second; ++it) raised.push_back(it->second);
  }
  m_changed.notify_all();
  // Waiting tests were woken before this, so WaitForCall may return while the events are still on
  // their way. The result is read last, so a FailCall made by the sink during an event already
  // affects this call.
  for (const Event& event : raised) Raise(event, true);
  return ResultOf(name);
}

HRESULT FakeVendaroCore::ResultOf(const std::string& name) {
  std::lock_guard<std::mutex> hold(m_lock);
  const auto result = m_results.find(name);
  return result == m_results.end() ? S_OK : result->second;
}

HRESULT FakeVendaroCore::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  // ResultOf is asked directly, so queries do not appear in Calls(). A failure set for
  // ICoreSettings always comes out as E_NOINTERFACE, whatever its code. No reference is added, as
  // AddRef and Release do not govern this object's life.
  if (riid == uuidof<VDCore::ICoreSettings>() && SUCCEEDED(ResultOf("QueryInterface.ICoreSettings")))
    *ppv = static_cast<VDCore::ICoreSettings*>(this);
  else if (riid == uuidof<publish::IConnectionConfig>())
    *ppv = static_cast<publish::IConnectionConfig*>(this);
  else if (riid == uuidof<publish::IFileConfig>())
    *ppv = static_cast<publish::IFileConfig*>(this);
  return *ppv != nullptr ? S_OK : E_NOINTERFACE;
}

HRESULT FakeVendaroCore::GetDefaultSettings(CaptureSettings& settings) {
  // The record is reset even when the call is set to fail.
  settings.Reset();
  return Record("GetDefaultSettings");
}

HRESULT FakeVendaroCore::SetSettings(const CaptureSettings& settings) {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    // The record is stored before the call is listed, so a test woken by
    // WaitForCall("SetSettings") already finds it in SettingsCalls().
    m_settings.push_back(settings);
  }
  return Record("SetSettings");
}

HRESULT FakeVendaroCore::BuildSourceGraph(bool reportErrors, int* videoResult, int* audioResult) {
  // The flag is part of the name, so a failure is set for "BuildSourceGraph(1)" or
  // "BuildSourceGraph(0)". The video and audio results are looked up separately and do not change
  // the returned one.
  const HRESULT result = Record(reportErrors ? "BuildSourceGraph(1)" : "BuildSourceGraph(0)");
  if (videoResult != nullptr) *videoResult = ResultOf("BuildSourceGraph.video");
  if (audioResult != nullptr) *audioResult = ResultOf("BuildSourceGraph.audio");
  return result;
}

HRESULT FakeVendaroCore::SendCommand(DWORD code, void* data) {
  // Command 8 carries a DVR request record.
  if (code == 8 && data != nullptr) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_dvrRequests.push_back(*static_cast<const DVRSettings*>(data));
  }
  // Command 6 carries the auto-adjust record, 7 the output to preview.
  if (code == 6 && data != nullptr) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_autoAdjustCommands.push_back(*static_cast<const VDCore::AutoAdjustCommand*>(data));
  }
  if (code == 7 && data != nullptr) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_previewSelections.push_back(*static_cast<const int32_t*>(data));
  }
  // The code is part of the name, as in "SendCommand(8)". A command without data is listed too,
  // but leaves no record in the lists above.
  return Record("SendCommand(" + std::to_string(code) + ")");
}

std::vector<DVRSettings> FakeVendaroCore::DvrRequests() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_dvrRequests;
}

HRESULT FakeVendaroCore::GetVideoSourceFilter(IBaseFilter** filter) {
  *filter = nullptr;
  return E_FAIL;
}

std::vector<VDCore::AutoAdjustCommand> FakeVendaroCore::AutoAdjustCommands() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_autoAdjustCommands;
}

std::vector<int32_t> FakeVendaroCore::PreviewSelections() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_previewSelections;
}

void FakeVendaroCore::SetGraphFilter(const std::u16string& name, IBaseFilter* filter) {
  std::lock_guard<std::mutex> hold(m_lock);
  // Null is never stored, so FindFilter can add a reference to what it finds without a check.
  if (filter != nullptr) {
    m_graphFilters[name] = filter;
  } else {
    m_graphFilters.erase(name);
  }
}

void FakeVendaroCore::SetAudioSourceFilter(IBaseFilter* filter) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_audioSource = filter;
}

HRESULT FakeVendaroCore::GetAudioSourceFilter(IBaseFilter** filter) {
  std::lock_guard<std::mutex> hold(m_lock);
  *filter = m_audioSource.get();
  // The reference is added under the lock, so a SetAudioSourceFilter on another thread cannot
  // release the filter first.
  if (*filter == nullptr) return E_FAIL;
  (*filter)->AddRef();
  return S_OK;
}

HRESULT FakeVendaroCore::FindFilter(const char16_t* name, IBaseFilter** filter) {
  std::lock_guard<std::mutex> hold(m_lock);
  *filter = nullptr;
  const auto found = m_graphFilters.find(name);
  if (found == m_graphFilters.end()) return VFW_E_NOT_FOUND;
  *filter = found->second.get();
  (*filter)->AddRef();
  return S_OK;
}

HRESULT FakeVendaroCore::GetGraphBuilder(IGraphBuilder** builder) {
  *builder = nullptr;
  return E_FAIL;
}

HRESULT FakeVendaroCore::GetCaptureGraphBuilder(ICaptureGraphBuilder2** builder) {
  *builder = nullptr;
  return E_FAIL;
}

HRESULT FakeVendaroCore::GetTimecodeCapabilities(bool capabilities[2]) {
  std::lock_guard<std::mutex> hold(m_lock);
  capabilities[0] = m_timecode[0];
  capabilities[1] = m_timecode[1];
  return S_OK;
}

int FakeVendaroCore::StatisticsReads() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_statisticsReads;
}

int FakeVendaroCore::ConnectionStateReads() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_connectionStateReads;
}

HRESULT FakeVendaroCore::GetStatistics(EncodingStatistics* statistics) {
  std::lock_guard<std::mutex> hold(m_lock);
  // Reads are counted and not listed in Calls(), and FailCall has no effect on them;
  // GetConnectionStates works the same way.
  ++m_statisticsReads;
  *statistics = m_statistics;
  return S_OK;
}

HRESULT FakeVendaroCore::GetConnectionStates(publish::StatisticsTable& table) {
  std::lock_guard<std::mutex> hold(m_lock);
  ++m_connectionStateReads;
  table = m_connections;
  return S_OK;
}

void FakeVendaroCore::GetStatistics(publish::StatisticsTable& table) { GetConnectionStates(table); }

HRESULT FakeVendaroCore::SetAudioVolume(LONG percent) {
  Record("SetAudioVolume(" + std::to_string(percent) + ")");
  // The call is listed with its value, as in "SetAudioVolume(80)", but its result is the one set
  // for plain "SetAudioVolume", so one FailCall covers any volume.
  return ResultOf("SetAudioVolume");
}

HRESULT FakeVendaroCore::GetAudioVolume(int* percent) {
  *percent = 0;
  return E_FAIL;
}

int32_t FakeVendaroCore::GetServerState(const std::string& url) {
  std::lock_guard<std::mutex> hold(m_lock);
  const auto state = m_serverStates.find(url);
  // Looking up with find leaves the table unchanged. Without an entry a server answers 0, a stream
  // 1 and a file 2.
  return state == m_serverStates.end() ? 0 : state->second;
}

int32_t FakeVendaroCore::GetStreamState(const std::string& url, const std::string& name) {
  std::lock_guard<std::mutex> hold(m_lock);
  // Address and name form the key together, so streams of the same name on two servers have
  // separate states.
  const auto state = m_streamStates.find({url, name});
  return state == m_streamStates.end() ? 1 : state->second;
}

int32_t FakeVendaroCore::GetFileState(std::u16string name) {
  std::lock_guard<std::mutex> hold(m_lock);
  const auto state = m_fileStates.find(name);
  return state == m_fileStates.end() ? 2 : state->second;
}
