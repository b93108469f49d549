/*
 * Lets a test watch the panel connect and disconnect without a network. The panel reaches the
 * connection interface through QueryInterface and gets this same object, so configuring,
 * connecting and asking for a state all work on shared data. SetServers stores the entries,
 * ConnectServers moves the accepted ones into the connected set, and GetServerState answers from
 * that set. A test names the refusing servers before connecting and reads the recorded lines
 * afterwards to check calls and their order.
 */
#pragma once
// An engine that hands out a recording output manager's connection face: every call is kept as
// a line of text, and connecting marks each configured server connected (state 1) unless the
// test made it refuse.
#include <QCursor>
#include <QGuiApplication>
#include <set>
#include <string>
#include <vector>

#include "engine/IVendaroCore.h"
#include "publish/output/IConnectionConfig.h"

class RecordingConnections final : public VDCore::IVendaroCore, public publish::IConnectionConfig {
 public:
  std::vector<std::string> calls;
  // Compared with the url of each entry as an exact text; fill it before ConnectServers runs.
  std::set<std::string> refusing;
  std::set<std::string> connected;
  // Whether the wait cursor showed while the servers were connected.
  bool waitCursorWhileConnecting = false;

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == uuidof<publish::IConnectionConfig>()) {
      *ppv = static_cast<publish::IConnectionConfig*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    // Other interfaces are refused, ICoreSettings among them, so CoreSettings() of the panel
    // returns null with this engine.
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  // The count is fixed and nothing is deleted: the test owns the object and must keep it alive as
  // long as the panel uses it.
  ULONG Release() override { return 1; }

  HRESULT GetDefaultSettings(CaptureSettings&) override { return E_NOTIMPL; }
  HRESULT SetSettings(const CaptureSettings&) override { return E_NOTIMPL; }
  HRESULT Initialize() override { return E_NOTIMPL; }
  HRESULT BuildSourceGraph(bool, int*, int*) override { return E_NOTIMPL; }
  HRESULT Prepare() override { return E_NOTIMPL; }
  HRESULT Stop() override { return E_NOTIMPL; }
  HRESULT Start() override { return E_NOTIMPL; }
  HRESULT SendCommand(DWORD, void*) override { return E_NOTIMPL; }
  HRESULT Shutdown() override { return E_NOTIMPL; }

  void SetReconnectPolicy(publish::ReconnectPolicy policy) override {
    calls.push_back("SetReconnectPolicy " + std::to_string(policy.accessModuleFlag) + " " +
                    std::to_string(policy.limited) + " " + std::to_string(policy.attempts) + " " +
                    std::to_string(policy.interval));
  }
  void SetServers(const std::vector<publish::ServerEntry>& servers) override {
    std::string line = "SetServers";
    for (const publish::ServerEntry& server : servers)
      line += " " + server.url + " " + server.role + " [" + server.userInfo + "] " + std::to_string(server.streams.size());
    calls.push_back(line);
    servers_ = servers;
  }
  void ClearServers() override {
    calls.push_back("ClearServers");
    // Forgets the servers as well as their state, whereas DisconnectServers keeps them for another
    // ConnectServers.
    servers_.clear();
    connected.clear();
  }
  bool ConnectServer(const std::string&) override { return false; }
  bool DisconnectServer(const std::string&) override { return false; }
  bool ConnectServers() override {
    calls.push_back("ConnectServers");
    // Null when no override cursor is set, which counts as no wait cursor.
    const QCursor* cursor = QGuiApplication::overrideCursor();
    waitCursorWhileConnecting = cursor != nullptr && cursor->shape() == Qt::WaitCursor;
    for (const publish::ServerEntry& server : servers_)
      if (!refusing.count(server.url)) connected.insert(server.url);
    // True even if servers refused, so a refusal shows only as state 0 from GetServerState.
    return true;
  }
  bool DisconnectServers() override {
    calls.push_back("DisconnectServers");
    connected.clear();
    return true;
  }
  void SetDVRSettings(publish::DVRSettings) override {}
  void SetAutoAdjust(bool) override {}
  int32_t GetServerState(const std::string& url) override { return connected.count(url) ? 1 : 0; }
  int32_t GetStreamState(const std::string&, const std::string&) override { return 1; }
  rtmpclient::INetConnection* GetNetConnection(const std::string&) override { return nullptr; }
  rtmpclient::INetStream* GetNetStream(const std::string&, const std::string&) override { return nullptr; }
  bool SetFrameDrop(const std::string&, const std::string&, int32_t, int32_t) override { return false; }
  void GetStatistics(publish::StatisticsTable&) override {}

 private:
  std::vector<publish::ServerEntry> servers_;
};
