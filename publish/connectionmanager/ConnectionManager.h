#pragma once
// Keeps one publishing connection per configured server (a primary and a backup), publishes
// their streams, polls them every second, reconnects a dropped one within the attempt limit and
// republishes its streams, issues the servers' recording (DVR) commands, and keeps the state
// and statistics tables the window and auto-adjust read.
//
// Connects, publishes and DVR commands run on the calling thread; the manager's own worker
// thread polls (command 2), runs the reconnect passes (3) and carries out "reconnect now" (4).
//
// Locks: the server lock may be held while the state lock is taken; the statistics lock while
// the state and the server lock are taken, never the other way round. The owner's closing,
// republishing and reconnect-ended reports are collected while the server lock is held and
// delivered once this thread has let go of it, so that an owner calling into the manager under
// a lock of its own cannot wait for a thread that waits for it. DisconnectServers, ClearServers,
// ReconnectNow and the destructor wait for the worker: call them without holding a lock that the
// owner's reports take.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media/framework/SyncObject.h"
#include "media/framework/Thread.h"
#include "media/framework/TimerService.h"
#include "publish/connection/AccessContainer.h"
#include "publish/connectionmanager/ConnectionEntry.h"
#include "publish/connectionmanager/ConnectionStatistics.h"
#include "publish/connectionmanager/DVRSettings.h"
#include "publish/connectionmanager/IConnectionManagerSink.h"
#include "publish/connectionmanager/ReconnectPolicy.h"
#include "publish/connectionmanager/ServerRecord.h"

namespace publish {

class ConnectionManager final : public ryxcommon::OS::Thread, private TimerSink {
 public:
  enum Command : DWORD { kPoll = 2, kReconnect = 3, kReconnectNow = 4, kEnd = 5 };
  static constexpr int32_t kUnlimitedInterval = 5;
  static constexpr int32_t kBufferSizeAutoAdjust = 16384;
  static constexpr int32_t kBufferSize = 262144;

  // ticks replaces the timer service's one-second clock (tests).
  explicit ConnectionManager(IConnectionManagerSink* sink, TimerTickSource* ticks = nullptr);
  ~ConnectionManager() override;

  void SetServers(const std::vector<ConnectionEntry>& entries);
  void SetStreams(const std::string& url, const std::vector<std::string>& names,
                  const std::vector<std::pair<int32_t, int32_t>>& rates);
  void ClearServers();
  void SetReconnectPolicy(const ReconnectPolicy& policy);
  bool ConnectServer(const std::string& url);
  bool ConnectServers();
  bool DisconnectServer(const std::string& url);
  bool DisconnectServers();
  bool PublishStreams(const std::string& url);
  bool UnpublishStreams(const std::string& url, int32_t mode);
  bool MarkForReconnect(const std::string& url);
  HRESULT ReconnectNow(const std::string& url, bool republish);
  void SetDVRSettings(const DVRSettings& settings);
  DVRSettings GetDVRSettings();
  void DVRStart();
  void DVRQuery();
  void SetAutoAdjust(bool on);

  int32_t GetServerState(const std::string& url);
  int32_t GetStreamState(const std::string& url, const std::string& name);
  rtmpclient::INetConnection* GetNetConnection(const std::string& url);
  rtmpclient::INetStream* GetNetStream(const std::string& url, const std::string& name);
  // Under the server lock, so that no other thread closes the stream meanwhile.
  bool SetFrameDrop(const std::string& url, const std::string& name, int32_t mode, int32_t parameter);
  void GetStatistics(StatisticsTable& table);

 protected:
  DWORD ThreadProc() override;

 private:
  struct StateEntry {
    int32_t serverState = 0;
    std::map<std::string, int32_t> streams;
  };
  struct ReconnectRequest {
    std::string url;
    bool republish;
  };
  // The server lock, counting this thread's holds; the last release delivers the reports.
  class ServerLock;

  void OnTimer(uint32_t id) override;
  void PollConnections();
  void Reconnect();
  HRESULT DoReconnectNow(const std::string& url, bool republish);
  void StartTimers();
  void StopTimers();

  ServerRecord* Find(const std::string& url);
  // A new connection for the record, then its connect; the result of Connect.
  int32_t Connect(ServerRecord& record);
  // The log text of a connect result; empty when there is none.
  std::string ConnectText(ServerRecord& record, int32_t rc, const char* connected);
  // Publishes the record's streams in state 3 again after a reconnect.
  void Republish(ServerRecord& record, bool republishFlag);
  void PublishDVRText(ServerRecord& record, bool published, const char* after);
  bool IssueDVRCommand(ServerRecord& record, const StreamRecord& stream, bool appendOverride);
  void SetBufferMode(ServerRecord& record);
  // The owner hears of the close once the server lock is let go.
  void ReportClosed(const std::string& url);
  // Takes the connection out of the record, so that no other thread reaches its streams any
  // more; it is disconnected (its streams unpublished) once the server lock is let go, after
  // the reports collected before it.
  void CloseConnection(ServerRecord& record);
  void UpdateStates();
  void UpdateStatistics();
  void Log(const std::string& text);
  void OnConnectionLog(const char* text) { m_sink->OnLog(text); }
  // Runs once this thread has let go of the server lock.
  void Defer(std::function<void()> report);

  IConnectionManagerSink* const m_sink;
  std::unique_ptr<TimerService> m_timers;
  AccessContainer m_container;
  ReconnectPolicy m_policy;
  DVRSettings m_dvr;
  bool m_autoAdjust = false;

  ryxcommon::OS::Mutex m_serverLock;
  int m_serverHolds = 0;
  std::vector<std::function<void()>> m_deferred;
  std::vector<ServerRecord> m_servers;

  ryxcommon::OS::Mutex m_stateLock;
  std::map<std::string, StateEntry> m_states;

  ryxcommon::OS::Mutex m_statisticsLock;
  StatisticsTable m_statistics;
};

}  // namespace publish
