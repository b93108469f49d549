/*
 * Binds stream and file adapters to the channels that receive the multiplexer's packets, and
 * passes server commands on to the connection manager. A channel must exist before anything can
 * bind to it, and SetServers comes before SetStreamList, which attaches streams to known servers
 * by URL. A stream's adapter is bound by PublishServer or by the worker's report in
 * OnStreamPublished, whichever finds the stream first. Where both locks are needed, m_lock is
 * taken before m_storedLock.
 */
#include "publish/output/COutputManager.h"

#include <algorithm>

namespace publish {

using ryxcommon::OS::Lock;
using RyxFlvSDK::tPacket;

COutputManager::COutputManager(IOutputManagerSink* owner, TimerTickSource* ticks)
    : m_owner(owner), m_connections(std::make_unique<ConnectionManager>(this, ticks)) {}

COutputManager::~COutputManager() { m_connections.reset(); }

HRESULT COutputManager::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == uuidof<IConnectionConfig>()) {
    *ppv = static_cast<IConnectionConfig*>(this);
    return S_OK;
  }
  // IFileConfig is handed out by the owner, not through this object.
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// The caller holds m_lock, and the pointer is good only while it does, as DestroyChannel may erase
// the channel afterwards.
CChannel* COutputManager::FindChannel(int32_t number) {
  for (const auto& channel : m_channels)
    if (channel->number() == number) return channel.get();
  return nullptr;
}

bool COutputManager::CreateChannel(std::unique_ptr<RyxFlvMux::PacketHandler>& handler, int32_t& number) {
  Lock lock(&m_lock);
  // Numbers start at 1 and are not reused: after channels 1 and 2 are made and 2 is destroyed, the
  // next is 3. An adapter left over from channel 2 therefore cannot reach a new channel.
  auto channel = std::make_unique<CChannel>(m_lastChannel + 1, this);
  handler = std::make_unique<quenmark::functor::MemFunHandler<CChannel, long(tPacket&)>>(channel.get(),
                                                                                         &CChannel::OnPacket);
  number = ++m_lastChannel;
  m_channels.push_back(std::move(channel));
  return true;
}

// The handler from CreateChannel holds a raw pointer to the channel, so the multiplexer must have
// stopped calling it. Adapters of the channel stay in their lists, which is why later code checks
// FindChannel for null.
bool COutputManager::DestroyChannel(int32_t number) {
  Lock lock(&m_lock);
  const auto found = std::find_if(m_channels.begin(), m_channels.end(),
                                  [&](const auto& channel) { return channel->number() == number; });
  if (found == m_channels.end()) return false;
  m_channels.erase(found);
  std::lock_guard<std::mutex> stored(m_storedLock);
  m_videoConfigs.erase(number);
  m_audioConfigs.erase(number);
  m_dataMessages.erase(number);
  return true;
}

void COutputManager::SetServers(const std::vector<ServerEntry>& servers) {
  ClearServers();
  Lock lock(&m_lock);
  std::vector<ConnectionEntry> entries;
  for (const ServerEntry& server : servers) entries.push_back({server.url, server.role, server.userInfo, {}});
  m_connections->SetServers(entries);
  m_servers = servers;
  m_serversConfigured = true;
}

void COutputManager::ClearServers() {
  // Without the manager lock: the connection manager waits for its worker, whose reports take it.
  m_connections->ClearServers();
  Lock lock(&m_lock);
  // m_servers keeps its entries; the cleared flag alone makes HasServers and HoldsServers answer
  // false.
  m_serversConfigured = false;
}

bool COutputManager::HasServers() {
  Lock lock(&m_lock);
  return m_serversConfigured;
}

bool COutputManager::HoldsServers(const std::vector<ServerEntry>& servers) {
  Lock lock(&m_lock);
  if (!m_serversConfigured || servers.size() != m_servers.size()) return false;
  for (size_t i = 0; i < servers.size(); ++i) {
    const ServerEntry& held = m_servers[i];
    if (held.url != servers[i].url || held.role != servers[i].role || held.userInfo != servers[i].userInfo) return false;
  }
  return true;
}

void COutputManager::SetStreamList(std::vector<ServerEntry> servers) {
  Lock lock(&m_lock);
  // An entry whose URL matches no server is ignored. A match replaces the server's whole stream
  // list, and names and rates stay parallel: index 0 of both belongs to the first stream.
  for (const ServerEntry& entry : servers) {
    for (ServerEntry& server : m_servers) {
      if (server.url != entry.url) continue;
      std::vector<std::string> names;
      std::vector<std::pair<int32_t, int32_t>> rates;
      for (const StreamEntry& stream : entry.streams) {
        names.push_back(stream.name);
        rates.emplace_back(stream.keyframeFrequency, stream.totalDatarate);
      }
      server.streams = entry.streams;
      m_connections->SetStreams(server.url, names, rates);
    }
  }
}

bool COutputManager::ConnectServer(const std::string& url) {
  Lock lock(&m_lock);
  return m_connections->ConnectServer(url);
}

bool COutputManager::DisconnectServer(const std::string& url) {
  Lock lock(&m_lock);
  return m_connections->DisconnectServer(url);
}

bool COutputManager::ConnectServers() {
  Lock lock(&m_lock);
  return m_connections->ConnectServers();
}

bool COutputManager::DisconnectServers() {
  // Without the manager lock, as ClearServers.
  return m_connections->DisconnectServers();
}

rtmpclient::INetConnection* COutputManager::GetNetConnection(const std::string& url) {
  Lock lock(&m_lock);
  return m_connections->GetNetConnection(url);
}

rtmpclient::INetStream* COutputManager::GetNetStream(const std::string& url, const std::string& name) {
  Lock lock(&m_lock);
  return m_connections->GetNetStream(url, name);
}

bool COutputManager::SetFrameDrop(const std::string& url, const std::string& name, int32_t mode, int32_t parameter) {
  Lock lock(&m_lock);
  return m_connections->SetFrameDrop(url, name, mode, parameter);
}

bool COutputManager::ConnectAll() {
  Lock lock(&m_lock);
  // PublishServer takes m_lock again on this thread, so the lock must be re-entrant. DisconnectAll
  // relies on the same.
  for (size_t i = 0; i < m_servers.size(); ++i) PublishServer(std::string(m_servers[i].url), false);
  return true;
}

bool COutputManager::DisconnectAll(int32_t mode) {
  Lock lock(&m_lock);
  for (size_t i = 0; i < m_servers.size(); ++i) UnpublishServer(std::string(m_servers[i].url), mode);
  return true;
}

bool COutputManager::HasStoredConfig(int32_t channel) {
  std::lock_guard<std::mutex> stored(m_storedLock);
  return m_videoConfigs.count(channel) || m_audioConfigs.count(channel);
}

void COutputManager::AddStreamAdapter(const std::string& url, const StreamEntry& entry,
                                      rtmpclient::INetStream* stream, bool republish) {
  CChannel* channel = FindChannel(entry.channel);
  if (!channel) return;
  // PublishServer and OnStreamPublished can both offer the same stream; a second adapter would
  // send its packets twice.
  for (const auto& adapter : m_streamAdapters)
    if (adapter->url() == url && adapter->name() == entry.name) return;
  // A stream that starts after encoding has begun needs the stored configurations, as a
  // republished one does.
  const int32_t mode =
      republish || HasStoredConfig(entry.channel) ? CStreamAdapter::kRepublish : CStreamAdapter::kFirstPublish;
  auto adapter = std::make_unique<CStreamAdapter>(stream, url, entry.name, entry.channel, this, m_videoPresent, mode);
  // The channel clones the handler but not the adapter it points to. Moving the unique_ptr into
  // the list below leaves the adapter at the same address, so the clone's pointer stays valid
  // until RemoveStreamAdapter.
  const quenmark::functor::MemFunHandler<CStreamAdapter, long(tPacket&)> handler(adapter.get(),
                                                                                 &CStreamAdapter::OnPacket);
  int32_t id = 0;
  channel->AddAdapter(handler, id);
  adapter->setAdapterId(id);
  m_streamAdapters.push_back(std::move(adapter));
}

COutputManager::AdapterList::iterator COutputManager::RemoveStreamAdapter(AdapterList::iterator adapter) {
  // RemoveAdapter waits for a packet in delivery, so the adapter is not destroyed while it runs.
  // Without the channel there is nothing to unbind, as its handlers went with it.
  if (CChannel* channel = FindChannel((*adapter)->channel())) channel->RemoveAdapter((*adapter)->adapterId());
  return m_streamAdapters.erase(adapter);
}

bool COutputManager::PublishServer(const std::string& url, bool republish) {
  Lock lock(&m_lock);
  const auto server =
      std::find_if(m_servers.begin(), m_servers.end(), [&](const ServerEntry& s) { return s.url == url; });
  if (server == m_servers.end()) return true;
  m_connections->PublishStreams(url);
  // A stream that is still null here is skipped; OnStreamPublished binds it when the worker
  // reports it.
  for (const StreamEntry& entry : server->streams)
    if (rtmpclient::INetStream* stream = m_connections->GetNetStream(url, entry.name))
      AddStreamAdapter(url, entry, stream, republish);
  return true;
}

bool COutputManager::UnpublishServer(const std::string& url, int32_t mode) {
  Lock lock(&m_lock);
  const auto server =
      std::find_if(m_servers.begin(), m_servers.end(), [&](const ServerEntry& s) { return s.url == url; });
  if (server == m_servers.end()) return true;
  // The adapters go first: the streams they write to are closed by the unpublish.
  for (const StreamEntry& entry : server->streams) {
    const auto adapter = std::find_if(m_streamAdapters.begin(), m_streamAdapters.end(), [&](const auto& a) {
      return a->url() == url && a->name() == entry.name;
    });
    if (adapter != m_streamAdapters.end()) RemoveStreamAdapter(adapter);
  }
  m_connections->UnpublishStreams(url, mode);
  return true;
}

HRESULT COutputManager::ReconnectNow(const std::string& url, bool republish) {
  // Without the manager lock: the worker's reports take it while this thread waits.
  return m_connections->ReconnectNow(url, republish);
}

bool COutputManager::MarkForReconnect(const std::string& url) {
  Lock lock(&m_lock);
  return m_connections->MarkForReconnect(url);
}

void COutputManager::SetDVR(bool start) {
  Lock lock(&m_lock);
  if (start)
    m_connections->DVRStart();
  else
    m_connections->DVRQuery();
}

void COutputManager::StoreDataMessage(int32_t channel, const char* name, const uint8_t* data, int32_t size) {
  std::lock_guard<std::mutex> stored(m_storedLock);
  if (m_dataMessages.count(channel)) return;
  // The bytes are copied, so the caller's buffer is free again on return. A null name becomes an
  // empty one, and a size of -5 counts as 0 and stores no bytes.
  m_dataMessages[channel] = {name ? name : "", std::vector<uint8_t>(data, data + (size > 0 ? size : 0))};
}

void COutputManager::OnConnectionClosed(const char* url) {
  Lock lock(&m_lock);
  // The iterator steps only past adapters that stay, because erase already yields the next one.
  // With URLs a, a, b and a closed, the first position is removed twice and then b is stepped
  // over.
  for (auto adapter = m_streamAdapters.begin(); adapter != m_streamAdapters.end();)
    adapter = (*adapter)->url() == url ? RemoveStreamAdapter(adapter) : adapter + 1;
}

void COutputManager::OnStreamPublished(const char* url, const char* name, rtmpclient::INetStream* stream,
                                       bool republish) {
  Lock lock(&m_lock);
  // The stream may have been closed again since the report was made.
  if (!stream || m_connections->GetNetStream(url, name) != stream) return;
  for (const ServerEntry& server : m_servers) {
    if (server.url != url) continue;
    for (const StreamEntry& entry : server.streams)
      if (entry.name == name) AddStreamAdapter(url, entry, stream, republish);
  }
}

// Takes m_storedLock alone. A handler that asks from inside a delivery already holds its channel's
// lock, and waiting for m_lock there could deadlock with a thread that holds m_lock and is binding
// to that channel.
bool COutputManager::GetDataMessage(int32_t channel, const DataMessage*& message) {
  std::lock_guard<std::mutex> stored(m_storedLock);
  const auto found = m_dataMessages.find(channel);
  // The pointer leads into the map. Other channels' insertions do not move it, and the first
  // message stays, so it holds until DestroyChannel erases the entry.
  message = found == m_dataMessages.end() ? nullptr : &found->second;
  return message != nullptr;
}

bool COutputManager::GetVideoConfig(int32_t channel, const StoredPacket*& packet) {
  std::lock_guard<std::mutex> stored(m_storedLock);
  const auto found = m_videoConfigs.find(channel);
  packet = found == m_videoConfigs.end() ? nullptr : &found->second;
  return packet != nullptr;
}

bool COutputManager::GetAudioConfig(int32_t channel, const StoredPacket*& packet) {
  std::lock_guard<std::mutex> stored(m_storedLock);
  const auto found = m_audioConfigs.find(channel);
  packet = found == m_audioConfigs.end() ? nullptr : &found->second;
  return packet != nullptr;
}

// m_lock closes the gap in AddStreamAdapter between looking for a stored configuration and
// binding. If this header comes first, the adapter finds it stored; if the adapter comes first, it
// is already bound when CChannel::OnPacket goes on to deliver the header.
void COutputManager::OnVideoConfig(int32_t channel, tPacket packet) {
  Lock lock(&m_lock);
  std::lock_guard<std::mutex> stored(m_storedLock);
  m_videoConfigs[channel] = StoredPacket(packet);
}

void COutputManager::OnAudioConfig(int32_t channel, tPacket packet) {
  Lock lock(&m_lock);
  std::lock_guard<std::mutex> stored(m_storedLock);
  m_audioConfigs[channel] = StoredPacket(packet);
}


// Each failure returns before anything is bound, and fileId is then left as it was.
HRESULT COutputManager::CreateFile(std::u16string path, int32_t& format, FileInfo& info, int32_t& fileId,
                                   int32_t channel, int32_t maxSizeMB, int32_t maxSeconds) {
  Lock lock(&m_lock);
  CChannel* bound = FindChannel(channel);
  if (!bound) return E_FAIL;
  IFileWriter* writer = m_writers.CreateWriter(format);
  if (!writer) return E_FAIL;
  // Negative seconds become 0, which means no duration limit; cast directly, -1 would turn into
  // 4294967295 seconds.
  auto adapter = std::make_unique<CFileAdapter>(writer, this, maxSizeMB, uint32_t(std::max(0, maxSeconds)), format);
  if (FAILED(adapter->SetPath(path))) return E_FAIL;
  m_fileFormat = format;
  // Set before binding, since the first packet may arrive at once and configures the writer with
  // this information.
  adapter->SetFileInfo(info);
  const quenmark::functor::MemFunHandler<CFileAdapter, long(tPacket&)> handler(adapter.get(),
                                                                               &CFileAdapter::OnPacket);
  int32_t id = 0;
  bound->AddAdapter(handler, id);
  adapter->setChannel(channel, id);
  adapter->setFileId(fileId = ++m_lastFileId);
  m_fileAdapters.push_back(std::move(adapter));
  return S_OK;
}

HRESULT COutputManager::DestroyFileAdapter(int32_t fileId) {
  Lock lock(&m_lock);
  const auto found = std::find_if(m_fileAdapters.begin(), m_fileAdapters.end(),
                                  [&](const auto& adapter) { return adapter->fileId() == fileId; });
  if (found == m_fileAdapters.end()) return E_FAIL;
  // Unbinding comes first: RemoveAdapter waits for the delivering thread, and no later packet can
  // reopen the file after Close.
  if (CChannel* channel = FindChannel((*found)->channel())) channel->RemoveAdapter((*found)->adapterId());
  (*found)->Close();
  m_fileAdapters.erase(found);
  m_owner->OnStateChanged();
  return S_OK;
}

// The adapter keeps the raw pointer and Close reads it for the final metadata, so the record must
// outlive the adapter or be replaced by null here first.
void COutputManager::SetChannelMetadata(int32_t channel, RyxPyrel::IEcmaArray* metadata) {
  Lock lock(&m_lock);
  for (const auto& adapter : m_fileAdapters)
    if (adapter->channel() == channel) return adapter->SetMetadata(metadata);
}

void COutputManager::WriteFileMetadata(int32_t channel) {
  Lock lock(&m_lock);
  for (const auto& adapter : m_fileAdapters) {
    if (adapter->channel() != channel) continue;
    if (!adapter->HasMetadata()) return;
    // Under the channel lock: the delivering thread must not be inside the adapter meanwhile.
    CChannel* bound = FindChannel(channel);
    if (!bound) return;
    bound->Locked([&] {
      tPacket packet = adapter->BuildMetadataPacket();
      adapter->WritePacket(packet);
      if (m_fileFormat == WriterRegistry::kF4v) adapter->CopyMetadataTags();
    });
    return;
  }
}

int32_t COutputManager::GetFileState(std::u16string name) {
  Lock lock(&m_lock);
  // Names are compared with the path given to CreateFile, so a recording that has rolled over is
  // still found by it, while a chunk's own name gives 2, like an unknown file.
  for (const auto& adapter : m_fileAdapters)
    if (adapter->baseName() == name) return adapter->IsOpen() ? 1 : 2;
  return 2;
}

}  // namespace publish
