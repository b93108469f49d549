// Prepare: the encoding graph built and bound to the outputs, the servers connected and checked,
// the multiplexer sinks advised; and the encoding stop that releases all of it again.
#include <algorithm>

#include "engine/EncodingGraph.h"
#include "engine/MuxLookup.h"
#include "engine/MuxSink.h"
#include "engine/TextConversion.h"
#include "engine/VendaroCore.h"
#include "flvmuxlib/FlvMuxInterfaces.h"
#include "platform/com/ConnectionPoint.h"
#include "profile/ProfileCodes.h"

namespace VDCore {

namespace {

// Takes a session from settings to a connected graph and back. Prepare clears the last session's
// state, builds the graph, connects the servers and then asks for their states, and finally
// attaches a notification sink to each multiplexer. Outputs that are absent or unreachable are
// flagged here, and the periodic checks later read those flags to see whether any output is left.
// StopEncoding undoes the work: graph first, then sinks, files, connections and channels.
constexpr int32_t kServerConnected = 1;
constexpr int32_t kStreamPublished = 0;

// The multiplexer's notification connection point on its pin "stream".
HRESULT FindMuxConnectionPoint(IFilterGraph* graph, int index, ComPtr<IConnectionPoint>& point) {
  ComPtr<IConnectionPointContainer> container;
  HRESULT hr = FindMuxPinInterface(graph, index, container);
  if (FAILED(hr)) return hr;
  return container->FindConnectionPoint(uuidof<RyxFlvSDK::IFlvMuxNotifySink>(), &point.p());
}

}  // namespace

double VendaroCore::GetAudioQueueLimit() { return m_Config.videoinfo.videoCodec == kVideoFormatH264 ? 120.0 : 30.0; }

int VendaroCore::BuildEncodingGraph() { return EncodingGraph(*this).Build(); }

HRESULT VendaroCore::Prepare() {
  {
    ryxcommon::OS::Lock guard(&m_statisticsLock);
    m_statistics = {};
  }
  // A flag left from the last session could make the periodic checks end the new one for lack of
  // outputs.
  m_primaryGaveUp = m_backupGaveUp = m_archiveStopped = m_lastConnectionState = false;
  m_bufferCheck.Clear();
  // One multiplexer sink per output, and no more than that many sinks.
  if (OutputCount(m_Config) > kMaxOutputs) {
    ReportError(-111);
    return -111;
  }
  // Sinks and channels of an earlier session are released before new ones are made. Its result is
  // ignored, since having no graph yet is normal here.
  StopEncoding();
  const int built = BuildEncodingGraph();
  if (built < 0) {
    ReportError(built);
    return built;
  }
  m_OutputManager.SetVideoPresent(m_Config.videoEnabled);
  SendMetadataToMux();
  if (m_Config.streamingEnabled) {
    m_OutputManager.ConnectServers();
    m_OutputManager.ConnectAll();
    bool published = false;
    for (const ServerSettings& server : m_Config.servers) {
      const std::string url = ToNarrowString(server.url);
      const bool connected = m_OutputManager.GetServerState(url) == kServerConnected;
      if (!connected) {
        if (server.role == u"Primary")
          m_primaryGaveUp = true;
        else if (server.role == u"Backup")
          m_backupGaveUp = true;
        ReportError(-132, server.role.c_str());
      }
      std::u16string refused;
      int refusedCount = 0;
      for (const std::u16string& name : server.streamNames) {
        // A server that did not connect is reported once with -132; its streams are not listed as
        // refused as well.
        if (!connected) break;
        if (m_OutputManager.GetStreamState(url, ToNarrowString(name)) == kStreamPublished) {
          published = true;
          continue;
        }
        // Names are joined without their query part: "a?x=1" and "b" become "a, b". A name without
        // a question mark stays whole.
        if (refusedCount++ > 0) refused += u", ";
        refused += name.substr(0, name.find(u'?'));
      }
      // The last argument only tells one from several: three refused streams also pass "2".
      if (refusedCount > 0) ReportError(-133, server.role.c_str(), refused.c_str(), refusedCount == 1 ? u"1" : u"2");
    }
    // A single published stream, or an archive file, is enough to go on.
    if (!m_Config.saveFileSettings.enabled && !published) return E_FAIL;
    // With fewer than two servers there is no backup, and without this mark the check for
    // remaining outputs could never come true.
    if (m_Config.servers.size() < 2) m_backupGaveUp = true;
    StoreMetadataMessage();
  } else {
    m_primaryGaveUp = m_backupGaveUp = true;
  }
  if (!m_Config.saveFileSettings.enabled) m_archiveStopped = true;
  return AdviseMuxSinks();
}

HRESULT VendaroCore::AdviseMuxSinks() {
  HRESULT result = E_FAIL;
  const int outputs = std::min(OutputCount(m_Config), kMaxOutputs);
  for (int i = 0; i < outputs; ++i) {
    ComPtr<IConnectionPoint> point;
    result = FindMuxConnectionPoint(m_pGraphBuilder, i, point);
    if (FAILED(result)) continue;
    MuxSink* sink = MuxSink::Create(this, i == 0);
    if (!sink) continue;
    // Sink and cookie are kept under the output's index, because UnadviseMuxSinks needs both to
    // undo the connection.
    m_muxSinks[static_cast<size_t>(i)] = sink;
    point->Advise(sink, &m_muxSinkCookies[static_cast<size_t>(i)]);
  }
  return result;
}

HRESULT VendaroCore::UnadviseMuxSinks() {
  const int outputs = std::min(OutputCount(m_Config), kMaxOutputs);
  for (int i = 0; i < outputs; ++i) {
    MuxSink*& sink = m_muxSinks[static_cast<size_t>(i)];
    if (!sink || !m_pGraphBuilder) continue;
    ComPtr<IConnectionPoint> point;
    // A sink whose multiplexer cannot be reached keeps its slot; StopEncoding releases it at its
    // end.
    if (FAILED(FindMuxConnectionPoint(m_pGraphBuilder, i, point))) continue;
    point->Unadvise(m_muxSinkCookies[static_cast<size_t>(i)]);
    sink->Release();
    sink = nullptr;
    m_muxSinkCookies[static_cast<size_t>(i)] = 0;
  }
  return S_OK;
}

HRESULT VendaroCore::StopEncoding() {
  // The graph stops before its sinks and channels go. The release below runs even if the stop
  // failed, and the caller still gets the stop's result.
  const HRESULT result = StopFilterGraph();
  if (m_graphKind == kEncodingGraph) {
    UnadviseMuxSinks();
    m_archiveFiles.CloseAllFiles();
    m_OutputManager.DisconnectAll(kDisconnectRelease);
    // Nothing is delivered to a channel once it is gone, even if the graph runs again.
    for (int i = 0; i < kMaxOutputs; ++i) {
      ComPtr<RyxFlvSDK::IFlvMuxConfig> config;
      if (m_pGraphBuilder && SUCCEEDED(FindMuxPinInterface(m_pGraphBuilder, i, config))) config->SetOutput(0, nullptr);
    }
    // Channels are destroyed only after the multiplexers were detached from them above.
    for (const int32_t channel : m_channelIds) m_OutputManager.DestroyChannel(channel);
    m_channelIds.clear();
    m_channelHandlers.clear();
  }
  // Sinks of multiplexers that are gone from the graph.
  for (MuxSink*& sink : m_muxSinks) {
    if (sink) sink->Release();
    // The cleared slot keeps a repeated StopEncoding, such as the one from DestroyGraph, from
    // releasing the sink twice.
    sink = nullptr;
  }
  return result;
}

}  // namespace VDCore
