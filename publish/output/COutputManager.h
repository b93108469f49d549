#pragma once
// The router between the FLV multiplexers and the outputs: one channel per multiplexer output,
// the stream adapters of the RTMP streams published from them, the stored codec configurations
// and data messages a (re)published stream starts with, and the public face of the connection
// manager (IConnectionConfig).
//
// Locks: the manager lock, then a channel lock; the stored maps have a lock of their own, held
// for one map operation only. The manager lock is not held while waiting for the connection
// manager's worker ("reconnect now"): the worker's reports take it.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "flvmuxlib/tPacket.h"
#include "media/framework/SyncObject.h"
#include "publish/connectionmanager/ConnectionManager.h"
#include "publish/connectionmanager/IConnectionManagerSink.h"
#include "publish/output/CChannel.h"
#include "publish/output/CFileAdapter.h"
#include "publish/output/CStreamAdapter.h"
#include "publish/output/IChannelSink.h"
#include "publish/output/ICFileAdapterSink.h"
#include "publish/output/ICStreamAdapterSink.h"
#include "publish/output/IConnectionConfig.h"
#include "publish/output/IFileConfig.h"
#include "publish/output/IOutputManagerSink.h"
#include "publish/output/ServerEntry.h"
#include "publish/output/StoredPacket.h"
#include "publish/output/WriterRegistry.h"

namespace publish {

class COutputManager final : public IConnectionConfig,
                             public IFileConfig,
                             public IConnectionManagerSink,
                             public ICFileAdapterSink,
                             public ICStreamAdapterSink,
                             public IChannelSink {
 public:
  // ticks replaces the connection manager's one-second clock (tests).
  explicit COutputManager(IOutputManagerSink* owner, TimerTickSource* ticks = nullptr);
  ~COutputManager();
  COutputManager(const COutputManager&) = delete;
  COutputManager& operator=(const COutputManager&) = delete;

  // The handler goes to the multiplexer's output configuration; the caller owns it.
  bool CreateChannel(std::unique_ptr<RyxFlvMux::PacketHandler>& handler, int32_t& number);
  bool DestroyChannel(int32_t number);
  void SetVideoPresent(bool present) { m_videoPresent = present; }
  void SetStreamList(std::vector<ServerEntry> servers);
  bool ConnectAll();
  bool DisconnectAll(int32_t mode);
  bool PublishServer(const std::string& url, bool republish);
  bool UnpublishServer(const std::string& url, int32_t mode);
  // The first message stored for a channel stays.
  void StoreDataMessage(int32_t channel, const char* name, const uint8_t* data, int32_t size);
  bool HasServers();
  // True when the configured servers are exactly these (URL, role and user information in order).
  bool HoldsServers(const std::vector<ServerEntry>& servers);
  HRESULT ReconnectNow(const std::string& url, bool republish);
  bool MarkForReconnect(const std::string& url);
  // true: the DVR command; false: the DVR state query.
  void SetDVR(bool start);

  // A recording of the channel to a new file (format 1 FLV, 2 F4V); E_FAIL for a missing
  // channel, a format without a writer, or a path that exists. The first packet opens the file.
  HRESULT CreateFile(std::u16string path, int32_t& format, FileInfo& info, int32_t& fileId, int32_t channel,
                     int32_t maxSizeMB, int32_t maxSeconds);
  HRESULT DestroyFileAdapter(int32_t fileId);
  // The first file adapter of the channel keeps the record (not owned).
  void SetChannelMetadata(int32_t channel, RyxPyrel::IEcmaArray* metadata);
  // The final metadata of the channel's first file adapter.
  void WriteFileMetadata(int32_t channel);

  // IUnknown, for both interfaces.
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 0; }

  // IConnectionConfig
  void SetReconnectPolicy(ReconnectPolicy policy) override { m_connections->SetReconnectPolicy(policy); }
  void SetServers(const std::vector<ServerEntry>& servers) override;
  void ClearServers() override;
  bool ConnectServer(const std::string& url) override;
  bool DisconnectServer(const std::string& url) override;
  bool ConnectServers() override;
  bool DisconnectServers() override;
  void SetDVRSettings(DVRSettings settings) override { m_connections->SetDVRSettings(settings); }
  // The settings the next DVR command uses.
  DVRSettings GetDVRSettings() { return m_connections->GetDVRSettings(); }
  void SetAutoAdjust(bool on) override { m_connections->SetAutoAdjust(on); }
  int32_t GetServerState(const std::string& url) override { return m_connections->GetServerState(url); }
  int32_t GetStreamState(const std::string& url, const std::string& name) override {
    return m_connections->GetStreamState(url, name);
  }
  rtmpclient::INetConnection* GetNetConnection(const std::string& url) override;
  rtmpclient::INetStream* GetNetStream(const std::string& url, const std::string& name) override;
  bool SetFrameDrop(const std::string& url, const std::string& name, int32_t mode, int32_t parameter) override;
  void GetStatistics(StatisticsTable& table) override { m_connections->GetStatistics(table); }

  // IFileConfig
  int32_t GetFileState(std::u16string name) override;

  // IConnectionManagerSink, ICFileAdapterSink and ICStreamAdapterSink
  void OnLog(const char* text) override { m_owner->OnLog(text); }
  void OnConnectionClosed(const char* url) override;
  void OnStreamPublished(const char* url, const char* name, rtmpclient::INetStream* stream, bool republish) override;
  void OnStateChanged() override { m_owner->OnStateChanged(); }
  void OnReconnectEnded(std::string url, bool disabled) override { m_owner->OnReconnectEnded(std::move(url), disabled); }

  // ICFileAdapterSink
  void OnFileOpened() override { m_owner->OnStateChanged(); }

  // ICStreamAdapterSink
  bool GetDataMessage(int32_t channel, const DataMessage*& message) override;
  bool GetVideoConfig(int32_t channel, const StoredPacket*& packet) override;
  bool GetAudioConfig(int32_t channel, const StoredPacket*& packet) override;

  // IChannelSink
  void OnVideoConfig(int32_t channel, RyxFlvSDK::tPacket packet) override;
  void OnAudioConfig(int32_t channel, RyxFlvSDK::tPacket packet) override;

 private:
  CChannel* FindChannel(int32_t number);
  // Binds an adapter for the published stream into its channel (none without the channel, or
  // when one is already bound for that stream).
  void AddStreamAdapter(const std::string& url, const StreamEntry& entry, rtmpclient::INetStream* stream,
                        bool republish);
  using AdapterList = std::vector<std::unique_ptr<CStreamAdapter>>;
  // Unbinds and destroys it; the next in the list.
  AdapterList::iterator RemoveStreamAdapter(AdapterList::iterator adapter);
  bool HasStoredConfig(int32_t channel);

  IOutputManagerSink* const m_owner;
  ryxcommon::OS::CriticalSection m_lock;
  bool m_serversConfigured = false;
  std::vector<std::unique_ptr<CChannel>> m_channels;
  int32_t m_lastChannel = 0;
  AdapterList m_streamAdapters;
  WriterRegistry m_writers;
  std::vector<std::unique_ptr<CFileAdapter>> m_fileAdapters;
  int32_t m_lastFileId = 0;
  int32_t m_fileFormat = 3;
  std::vector<ServerEntry> m_servers;
  std::atomic<bool> m_videoPresent{false};

  std::mutex m_storedLock;
  std::map<int32_t, StoredPacket> m_videoConfigs;
  std::map<int32_t, StoredPacket> m_audioConfigs;
  std::map<int32_t, DataMessage> m_dataMessages;

  // Last: it goes first, so that its worker stops before what it reports to.
  std::unique_ptr<ConnectionManager> m_connections;
};

}  // namespace publish
