/*
 * Keeps connections to a list of publishing servers, publishes their streams, sends DVR commands
 * and reconnects after a loss. Callers set the servers, then their streams, then connect.
 * ConnectServers also starts a worker thread, which timer ticks and ReconnectNow drive by
 * requests. The server records sit under a recursive lock, and reports queued under it run when
 * its outermost holder lets go. States and statistics are copied into tables with locks of their
 * own, so reading them does not need the server lock.
 */
#include "publish/connectionmanager/ConnectionManager.h"

#include <cstdio>
#include <ctime>

#include "media/framework/Functor.h"
#include "publish/connection/AccessModuleRegistry.h"
#include "publish/connectionmanager/DVRArguments.h"

namespace publish {

using ryxcommon::OS::Lock;

namespace {

constexpr double kDVRVersion = 3.5;

// The format must take a string and then an integer. Text beyond 1023 characters is cut off by
// snprintf.
std::string Format(const char* format, const std::string& role, int32_t number) {
  char text[1024];
  std::snprintf(text, sizeof text, format, role.c_str(), number);
  return text;
}

// subject: what will not be issued.
std::string NoDVRText(const std::string& role, const char* subject = "Requested DVR command") {
  return std::string("DVR functionality is available from OBQ version 3.5 and above. ") + subject +
         " will not be issued to " + role + " server.";
}

}  // namespace

// Holds the server lock for a scope and counts nested holds, since locked methods call each other.
// The count is itself guarded by the lock.
class ConnectionManager::ServerLock {
 public:
  explicit ServerLock(ConnectionManager& manager) : m_manager(manager) {
    m_manager.m_serverLock.Lock(INFINITE);
    ++m_manager.m_serverHolds;
  }
  // Only the outermost holder takes the queue, and it does so before unlocking, so the local list
  // belongs to this thread alone. In DisconnectServers the inner calls bring the count from 2 to 1
  // and leave the queue; the outer scope brings it to 0 and runs the reports of all servers in
  // order, without the lock.
  ~ServerLock() {
    std::vector<std::function<void()>> due;
    if (--m_manager.m_serverHolds == 0) due.swap(m_manager.m_deferred);
    m_manager.m_serverLock.Unlock();
    for (const auto& report : due) report();
  }
  ServerLock(const ServerLock&) = delete;
  ServerLock& operator=(const ServerLock&) = delete;

 private:
  ConnectionManager& m_manager;
};

// A null tick source makes the timer service use its default one. The registry serves the whole
// process and now refers to this manager's container.
ConnectionManager::ConnectionManager(IConnectionManagerSink* sink, TimerTickSource* ticks)
    : m_sink(sink), m_timers(ticks ? std::make_unique<TimerService>(*ticks) : std::make_unique<TimerService>()) {
  AccessModuleRegistry::Instance().SetContainer(&m_container);
}

// The worker ends first, because its passes use the members destroyed afterwards. The registry is
// cleared only if it still refers to this container, so that another manager's container stays in
// place.
ConnectionManager::~ConnectionManager() {
  StopTimers();
  Close();
  AccessModuleRegistry& registry = AccessModuleRegistry::Instance();
  if (registry.container() == &m_container) registry.SetContainer(nullptr);
}

// Call with a ServerLock held: it guards the queue, and its release is what runs the report.
void ConnectionManager::Defer(std::function<void()> report) { m_deferred.push_back(std::move(report)); }

void ConnectionManager::Log(const std::string& text) { m_sink->OnLog(text.c_str()); }

// The pointer leads into m_servers, so use it only under the ServerLock and not after the list has
// changed. With duplicate URLs the first record is found.
ServerRecord* ConnectionManager::Find(const std::string& url) {
  for (ServerRecord& record : m_servers)
    if (record.url == url) return &record;
  return nullptr;
}

// Appends to the list; call ClearServers first to replace it. The three locks are taken one after
// the other and not nested, which matters because UpdateStatistics takes the server lock while it
// holds the statistics lock.
void ConnectionManager::SetServers(const std::vector<ConnectionEntry>& entries) {
  {
    ServerLock lock(*this);
    for (const ConnectionEntry& entry : entries) {
      ServerRecord record;
      record.url = entry.url;
      record.role = entry.role;
      record.userInfo = entry.userInfo;
      m_servers.push_back(std::move(record));
    }
  }
  {
    Lock lock(&m_stateLock);
    for (const ConnectionEntry& entry : entries) m_states[entry.url] = StateEntry();
  }
  Lock lock(&m_statisticsLock);
  for (const ConnectionEntry& entry : entries) m_statistics[entry.url] = ConnectionStatistics();
}

void ConnectionManager::SetStreams(const std::string& url, const std::vector<std::string>& names,
                                   const std::vector<std::pair<int32_t, int32_t>>& rates) {
  {
    ServerLock lock(*this);
    ServerRecord* record = Find(url);
    // An unknown URL ends here, before the lookups below would create table entries for it.
    if (!record) return;
    record->streams.clear();
    for (size_t i = 0; i < names.size(); ++i) {
      StreamRecord stream;
      stream.name = names[i];
      // Rates belong to names by position. With three names and two rates, the third stream keeps
      // the defaults.
      if (i < rates.size()) std::tie(stream.keyframeFrequency, stream.totalDatarate) = rates[i];
      record->streams.push_back(stream);
    }
  }
  {
    Lock lock(&m_stateLock);
    StateEntry& entry = m_states[url];
    entry.streams.clear();
    for (const std::string& name : names) entry.streams[name] = 1;
  }
  Lock lock(&m_statisticsLock);
  ConnectionStatistics& entry = m_statistics[url];
  entry.streams.clear();
  for (const std::string& name : names) entry.streams[name] = StreamStatistics();
}

// Disconnecting comes first: it stops the worker and calls UpdateStates, which would fill the
// tables again from the records.
void ConnectionManager::ClearServers() {
  DisconnectServers();
  {
    ServerLock lock(*this);
    m_servers.clear();
  }
  {
    Lock lock(&m_stateLock);
    m_states.clear();
  }
  Lock lock(&m_statisticsLock);
  m_statistics.clear();
}

// The reconnect period is read when the worker starts, so a new interval has no effect until the
// timers are stopped and started again. The attempt limit is read in each pass.
void ConnectionManager::SetReconnectPolicy(const ReconnectPolicy& policy) {
  ServerLock lock(*this);
  m_policy = policy;
  m_container.SetHostFlag(policy.accessModuleFlag);
}

// Runs under the caller's server lock until the connect has an answer. The new connection is in
// the record even when the connect fails, so the caller has to drop it then.
int32_t ConnectionManager::Connect(ServerRecord& record) {
  const quenmark::functor::MemFunHandler<ConnectionManager, void(const char*)> log(
      this, &ConnectionManager::OnConnectionLog);
  // Shared, because a queued close keeps the connection and its sink alive after the record has
  // let go of them.
  auto held = std::make_shared<HeldConnection>();
  held->sink = std::make_unique<CConnectionSink>(record.url, record.role, &log);
  // The servers of the list are the ones a redirect may lead to besides the host itself.
  std::vector<std::string> namedServers;
  for (const ServerRecord& server : m_servers) namedServers.push_back(server.url);
  held->connection = std::make_unique<CConnection>(held->sink.get(), std::move(namedServers));
  record.held = held;
  return held->connection->Connect(record.url.c_str(), nullptr, 0, record.userInfo.c_str());
}

std::string ConnectionManager::ConnectText(ServerRecord& record, int32_t rc, const char* connected) {
  if (rc == IConnection::kConnected) {
    // The sink drops network and stream lines until it is told of the connection.
    record.held->sink->OnConnected();
    std::string version;
    record.connection()->GetServerVersionText(version);
    return record.role + " - " + connected + (version.empty() ? "" : " to " + version);
  }
  if (rc == IConnection::kRefusedByAccessModule) return record.role + " - " + m_container.GetMessage();
  // Other failures give an empty text: Reconnect then logs nothing, while ConnectServer puts in
  // its own wording.
  return "";
}

bool ConnectionManager::ConnectServer(const std::string& url) {
  ServerLock lock(*this);
  ServerRecord* record = Find(url);
  bool connected = false;
  if (record) {
    // A record that already holds a connection is not connected again; only its state is checked
    // below.
    if (!record->held) {
      const int32_t rc = Connect(*record);
      std::string text = ConnectText(*record, rc, "Connected");
      if (rc == IConnection::kFailed) text = record->role + " - Connection failed";
      if (rc == IConnection::kRejected) text = record->role + " - Connection rejected";
      Log(text);
    }
    connected = record->connection()->GetState() == 1;
    if (connected) {
      record->reconnectPending = false;
      record->attemptCount = 0;
    } else {
      // Dropping a connection that is not up lets the next call try afresh.
      record->held.reset();
    }
  }
  UpdateStates();
  if (record) SetBufferMode(*record);
  return connected;
}

bool ConnectionManager::ConnectServers() {
  {
    ServerLock lock(*this);
    // The index and the copied URL keep the loop valid if the sink, called on this thread, changes
    // the server list.
    for (size_t i = 0; i < m_servers.size(); ++i) ConnectServer(std::string(m_servers[i].url));
  }
  StartTimers();
  // True does not mean that the servers are connected. A server that failed here is not marked for
  // reconnecting either; MarkForReconnect does that.
  return true;
}

void ConnectionManager::ReportClosed(const std::string& url) {
  Defer([this, url] { m_sink->OnConnectionClosed(url.c_str()); });
}

// The record loses the connection at once, under the lock, but Disconnect runs later without it.
// Call ReportClosed before this, so that the owner hears of the closing before the streams go.
void ConnectionManager::CloseConnection(ServerRecord& record) {
  std::shared_ptr<HeldConnection> held = std::move(record.held);
  record.held.reset();
  if (!held) return;
  Defer([this, held, role = record.role] {
    const bool disconnected = held->connection->Disconnect();
    Log(role + (disconnected ? " - Disconnected" : " - Disconnect failed"));
    if (disconnected) held->sink->OnDisconnected();
  });
}

bool ConnectionManager::DisconnectServer(const std::string& url) {
  ServerLock lock(*this);
  ReportClosed(url);
  if (ServerRecord* record = Find(url)) {
    CloseConnection(*record);
    // Clearing the mark keeps the worker from reconnecting a server that was disconnected on
    // request.
    record->reconnectPending = false;
    record->attemptCount = 0;
  }
  UpdateStates();
  return true;
}

bool ConnectionManager::DisconnectServers() {
  AccessModuleRegistry::Instance().UnloadAll();
  {
    ServerLock lock(*this);
    for (size_t i = 0; i < m_servers.size(); ++i) DisconnectServer(std::string(m_servers[i].url));
  }
  // Without the server lock: the worker may be waiting for it.
  StopTimers();
  return true;
}

bool ConnectionManager::IssueDVRCommand(ServerRecord& record, const StreamRecord& stream, bool appendOverride) {
  const std::vector<uint8_t> argument = BuildDVRSetStreamInfo(stream.name, m_dvr, std::time(nullptr), appendOverride);
  return record.connection()->CallDVR(argument.data(), argument.data() + argument.size(), true);
}

bool ConnectionManager::PublishStreams(const std::string& url) {
  ServerLock lock(*this);
  ServerRecord* record = Find(url);
  if (!record) return false;
  CConnection* connection = record->connection();
  // Without a connection the result is false; with one that is not up it is true, though nothing
  // is published. In both cases the streams become kUnpublished, the state that Republish looks
  // for.
  if (!connection || connection->GetState() != 1) {
    for (StreamRecord& stream : record->streams) stream.state = StreamRecord::kUnpublished;
    if (connection) UpdateStates();
    return connection != nullptr;
  }
  const double version = connection->GetServerVersion();
  bool published = false;
  for (StreamRecord& stream : record->streams) {
    // Streams already published are skipped, so a repeated call takes up only the rest. One
    // failure does not stop the others.
    if (stream.state == StreamRecord::kPublished) continue;
    if (!connection->Publish(stream.name.c_str(), "live", stream.keyframeFrequency, stream.totalDatarate)) {
      stream.state = StreamRecord::kUnpublished;
      continue;
    }
    stream.state = StreamRecord::kPublished;
    published = true;
    if (m_dvr.enabled && version >= kDVRVersion) {
      const std::string about = record->role + " OBQ server for stream " + stream.name;
      Log(IssueDVRCommand(*record, stream, false) ? "Requested DVR command is successfully issued to " + about
                                                   : "Requested DVR command issued to " + about + " failed.");
    }
  }
  // Logged once per server rather than per stream, and only if something was published.
  if (m_dvr.enabled && published && version < kDVRVersion) Log(NoDVRText(record->role));
  UpdateStates();
  return true;
}

bool ConnectionManager::UnpublishStreams(const std::string& url, int32_t mode) {
  ServerLock lock(*this);
  if (ServerRecord* record = Find(url)) {
    for (StreamRecord& stream : record->streams) {
      if (CConnection* connection = record->connection()) connection->Unpublish(stream.name.c_str());
      // The mode becomes the stream's state: with kUnpublished a later Republish publishes the
      // stream again. Streams still kConfigured keep their state.
      if (stream.state != StreamRecord::kConfigured) stream.state = mode;
    }
  }
  UpdateStates();
  return true;
}

// Only sets the marks. The worker's next Reconnect pass closes a connection still held and makes a
// new one.
bool ConnectionManager::MarkForReconnect(const std::string& url) {
  ServerLock lock(*this);
  if (ServerRecord* record = Find(url)) {
    record->reconnectPending = true;
    for (StreamRecord& stream : record->streams) stream.state = StreamRecord::kUnpublished;
  }
  UpdateStates();
  return true;
}

HRESULT ConnectionManager::ReconnectNow(const std::string& url, bool republish) {
  // The request can live on this stack because the worker replies only after it has finished with
  // it. Call without the server lock, which the worker needs to do the job.
  ReconnectRequest request{url, republish};
  return CallWorkerWithData(kReconnectNow, &request);
}

// Needs a connected record and the server lock. Only kUnpublished streams are taken; one that
// fails stays kUnpublished.
void ConnectionManager::Republish(ServerRecord& record, bool republishFlag) {
  CConnection* connection = record.connection();
  const double version = connection->GetServerVersion();
  record.reconnectPending = false;
  record.attemptCount = 0;
  bool published = false;
  for (StreamRecord& stream : record.streams) {
    if (stream.state != StreamRecord::kUnpublished) continue;
    if (!connection->Publish(stream.name.c_str(), "live", stream.keyframeFrequency, stream.totalDatarate)) continue;
    stream.state = StreamRecord::kPublished;
    published = true;
    if (m_dvr.enabled && version >= kDVRVersion) {
      const std::string about = record.role + " OBQ server for stream " + stream.name;
      Log(IssueDVRCommand(record, stream, true)
              ? "After Reconnection, the last requested DVR command has been successfully issued to " + about
              : "After Reconnection, last requested DVR command issued to " + about + " has failed.");
    }
    // Captures copies, since the record may change before the report runs. It stands in the queue
    // behind a close reported earlier, so the owner drops the old stream before it gets the new
    // one.
    Defer([this, url = record.url, name = stream.name, netStream = connection->GetNetStream(stream.name.c_str()),
           republishFlag] { m_sink->OnStreamPublished(url.c_str(), name.c_str(), netStream, republishFlag); });
  }
  if (m_dvr.enabled && published && version < kDVRVersion)
    Log(NoDVRText(record.role, "After Reconnection, the last requested DVR command"));
}

void ConnectionManager::SetDVRSettings(const DVRSettings& settings) {
  ServerLock lock(*this);
  m_dvr = settings;
}

DVRSettings ConnectionManager::GetDVRSettings() {
  ServerLock lock(*this);
  return m_dvr;
}

void ConnectionManager::DVRStart() {
  ServerLock lock(*this);
  if (!m_dvr.enabled) return;
  for (ServerRecord& record : m_servers) {
    CConnection* connection = record.connection();
    if (!connection) {
      // A server without a connection is mentioned only while a reconnect is pending.
      if (record.reconnectPending)
        Log("LVQE is trying to re-connect to " + record.role +
            " OBQ server. Requested DVR command will be issued once connection between LVQE and OBQ is restored.");
      continue;
    }
    if (connection->GetState() != 1) continue;
    if (connection->GetServerVersion() < kDVRVersion) {
      Log(NoDVRText(record.role));
      continue;
    }
    for (const StreamRecord& stream : record.streams) {
      if (stream.state != StreamRecord::kPublished) continue;
      const std::string about = record.role + " OBQ server for stream " + stream.name;
      Log(IssueDVRCommand(record, stream, false) ? "Requested DVR command has been successfully issued to " + about
                                                  : "Requested DVR command issued to " + about + " failed.");
    }
  }
}

void ConnectionManager::DVRQuery() {
  ServerLock lock(*this);
  for (ServerRecord& record : m_servers) {
    CConnection* connection = record.connection();
    if (!connection || connection->GetState() != 1 || connection->GetServerVersion() < kDVRVersion) continue;
    for (const StreamRecord& stream : record.streams) {
      if (stream.state != StreamRecord::kPublished) continue;
      const std::vector<uint8_t> argument = BuildDVRGetStreamInfo(stream.name);
      const std::string about = record.role + " OBQ server for stream " + stream.name;
      Log(connection->CallDVR(argument.data(), argument.data() + argument.size(), false)
              ? "Requested DVR command has been successfully issued to " + about
              : "Requested DVR command issued to " + about + " failed.");
    }
  }
}

// Applies at once to servers that are up; the others get the mode when they connect.
void ConnectionManager::SetAutoAdjust(bool on) {
  ServerLock lock(*this);
  m_autoAdjust = on;
  for (ServerRecord& record : m_servers) SetBufferMode(record);
}

void ConnectionManager::SetBufferMode(ServerRecord& record) {
  CConnection* connection = record.connection();
  if (!connection || connection->GetState() != 1) return;
  if (rtmpclient::INetConnection* net = connection->GetNetConnection())
    net->setBufferSize(m_autoAdjust ? kBufferSizeAutoAdjust : kBufferSize, 0);
}

// Reads the copied table, so it does not wait while a connect holds the server lock. Unknown URLs
// give 0, and a pending reconnect shows as 2.
int32_t ConnectionManager::GetServerState(const std::string& url) {
  Lock lock(&m_stateLock);
  const auto found = m_states.find(url);
  return found == m_states.end() ? 0 : found->second.serverState;
}

int32_t ConnectionManager::GetStreamState(const std::string& url, const std::string& name) {
  Lock lock(&m_stateLock);
  const auto found = m_states.find(url);
  if (found == m_states.end()) return 1;
  const auto stream = found->second.streams.find(name);
  return stream == found->second.streams.end() ? 1 : stream->second;
}

// The lock is released on return, so the caller must let go of the pointer when OnConnectionClosed
// arrives.
rtmpclient::INetConnection* ConnectionManager::GetNetConnection(const std::string& url) {
  ServerLock lock(*this);
  ServerRecord* record = Find(url);
  return record && record->connection() ? record->connection()->GetNetConnection() : nullptr;
}

rtmpclient::INetStream* ConnectionManager::GetNetStream(const std::string& url, const std::string& name) {
  ServerLock lock(*this);
  ServerRecord* record = Find(url);
  return record && record->connection() ? record->connection()->GetNetStream(name.c_str()) : nullptr;
}

bool ConnectionManager::SetFrameDrop(const std::string& url, const std::string& name, int32_t mode,
                                     int32_t parameter) {
  // Held across both calls, so the stream cannot be closed between the lookup and its use.
  ServerLock lock(*this);
  rtmpclient::INetStream* stream = GetNetStream(url, name);
  if (stream) stream->SetFrameDrop(mode, parameter);
  return stream != nullptr;
}

void ConnectionManager::GetStatistics(StatisticsTable& table) {
  Lock lock(&m_statisticsLock);
  table = m_statistics;
}

void ConnectionManager::UpdateStates() {
  ServerLock lock(*this);
  {
    Lock state(&m_stateLock);
    for (const ServerRecord& record : m_servers) {
      CConnection* connection = record.connection();
      StateEntry& entry = m_states[record.url];
      // A pending reconnect wins over the connection's own state: a marked server shows 2 whether
      // or not it still holds a connection.
      entry.serverState = record.reconnectPending ? 2 : connection ? connection->GetState() : 0;
      for (const StreamRecord& stream : record.streams)
        entry.streams[stream.name] = connection ? connection->GetStreamState(stream.name.c_str()) : 1;
    }
  }
  // Called after the state lock is released but still under the server lock, and also when no
  // state has changed.
  m_sink->OnStateChanged();
}

void ConnectionManager::UpdateStatistics() {
  // The order is statistics, then server, then state lock, the last inside the two getters. Taking
  // the statistics lock while holding the server lock could deadlock with this.
  Lock statistics(&m_statisticsLock);
  // The streams are read under the server lock: no other thread can close them meanwhile.
  ServerLock lock(*this);
  for (const ServerRecord& record : m_servers) {
    ConnectionStatistics& entry = m_statistics[record.url];
    entry.serverState = GetServerState(record.url);
    for (const StreamRecord& stream : record.streams) {
      // Starts from defaults in each pass, so a stream that is no longer open does not keep old
      // figures.
      StreamStatistics values;
      values.streamState = GetStreamState(record.url, stream.name);
      if (rtmpclient::INetStream* net = GetNetStream(record.url, stream.name)) {
        values.bufferedTime = net->GetBufferLength(&values.queuedBytes);
        values.bufferGrowth = net->GetBufferGrowth();
        net->GetUpstreamRate(&values.upstreamRate);
        values.droppedFrames = net->GetDroppedFrames();
      }
      entry.streams[stream.name] = values;
    }
  }
}

void ConnectionManager::PollConnections() {
  UpdateStatistics();
  ServerLock lock(*this);
  bool closed = false;
  for (ServerRecord& record : m_servers) {
    CConnection* connection = record.connection();
    if (!connection) continue;
    StatusList events;
    connection->GetStatusEvents(events);
    if (connection->GetState() != 1 || events.empty()) continue;
    // Events on a connected server close it, but only a lone Closed event leads to a reconnect.
    // Two events at once, even with Closed among them, do not set the mark.
    if (events.size() == 1 && events.front().code == "NetConnection.Connect.Closed") {
      // A limited policy with zero attempts or a zero interval means no reconnecting; StartTimers
      // adds no reconnect timer for it either.
      if (m_policy.limited && (m_policy.attempts == 0 || m_policy.interval == 0)) {
        record.reconnectPending = false;
        Defer([this, url = record.url] { m_sink->OnReconnectEnded(url, true); });
      } else {
        record.reconnectPending = true;
      }
    }
    ReportClosed(record.url);
    for (StreamRecord& stream : record.streams)
      if (stream.state == StreamRecord::kPublished) stream.state = StreamRecord::kUnpublished;
    CloseConnection(record);
    closed = true;
  }
  if (closed) UpdateStates();
}

void ConnectionManager::Reconnect() {
  ServerLock lock(*this);
  bool changed = false;
  for (ServerRecord& record : m_servers) {
    if (!record.reconnectPending) continue;
    // Checked before counting up. With a limit of 3, three passes try to connect and the fourth
    // gives up.
    if (m_policy.limited && record.attemptCount >= m_policy.attempts) {
      Log(Format("%s - Stop reconnecting. Reached reconnection attempt limit %d", record.role, m_policy.attempts));
      record.reconnectPending = false;
      record.attemptCount = 0;
      Defer([this, url = record.url] { m_sink->OnReconnectEnded(url, false); });
      changed = true;
      continue;
    }
    ++record.attemptCount;
    if (record.held) {
      // Its streams may still be written to: the owner lets go of them before they close.
      ReportClosed(record.url);
      CloseConnection(record);
    }
    Log(Format("%s - Re-establishing connection, attempt %d", record.role, record.attemptCount));
    const int32_t rc = Connect(record);
    const std::string text = ConnectText(record, rc, "Reconnected");
    if (rc == IConnection::kConnected) SetBufferMode(record);
    if (!text.empty()) Log(text);
    if (rc != IConnection::kConnected) {
      // The mark stays set, so the next pass tries again with a higher count.
      record.held.reset();
      continue;
    }
    Republish(record, true);
    changed = true;
  }
  if (changed) UpdateStates();
}

HRESULT ConnectionManager::DoReconnectNow(const std::string& url, bool republish) {
  {
    ServerLock lock(*this);
    if (!Find(url)) return E_FAIL;
    // This scope ends before the streams are touched, so the report has run and the owner has let
    // go of them by then.
    ReportClosed(url);
  }
  // Leaves the published streams kUnpublished, so that Republish takes them up after the new
  // connect.
  UnpublishStreams(url, StreamRecord::kUnpublished);
  DisconnectServer(url);
  HRESULT result = E_FAIL;
  if (ConnectServer(url)) {
    ServerLock lock(*this);
    // The lock was free since the connect, so the record is looked up again.
    if (ServerRecord* record = Find(url); record && record->connection()) {
      Republish(*record, republish);
      result = S_OK;
    }
  }
  UpdateStates();
  return result;
}

// The timer id is also the request code. A tick waits while the worker is busy with an earlier
// pass.
void ConnectionManager::OnTimer(uint32_t id) { CallWorker(id); }

void ConnectionManager::StartTimers() {
  // A running worker keeps its timers, so a second ConnectServers does not add them twice.
  if (ThreadExists()) return;
  Create();
  m_timers->AddTimer(1, kPoll, this);
  int32_t period = kUnlimitedInterval;
  {
    ServerLock lock(*this);
    // Attempts 5 with interval 10 give a period of 10; a zero in either gives 0, and no reconnect
    // timer is added.
    if (m_policy.limited) period = m_policy.attempts && m_policy.interval ? m_policy.interval : 0;
  }
  if (period > 0) m_timers->AddTimer(period, kReconnect, this);
}

// The timers go first, so that no tick calls a worker that has ended. Close then waits for the
// thread.
void ConnectionManager::StopTimers() {
  m_timers->RemoveTimer(kPoll);
  m_timers->RemoveTimer(kReconnect);
  if (ThreadExists()) {
    CallWorker(kEnd);
    Close();
  }
}

// Each request needs exactly one reply, because its caller waits for it.
DWORD ConnectionManager::ThreadProc() {
  for (;;) {
    switch (GetRequest()) {
      case kPoll:
        // Answered first: the timer thread does not wait for the pass.
        Reply(0);
        PollConnections();
        break;
      case kReconnect:
        Reply(0);
        Reconnect();
        break;
      case kReconnectNow: {
        const auto* request = static_cast<const ReconnectRequest*>(GetRequestData());
        // Answered last: the caller needs the result, and the request lies on its stack until
        // then.
        Reply(request && !request->url.empty() ? DoReconnectNow(request->url, request->republish) : E_FAIL);
        break;
      }
      case kEnd:
        Reply(0);
        return 0;
      default:
        Reply(E_NOTIMPL);
        break;
    }
  }
}

}  // namespace publish
