// The last stage of the encoding graph: an output channel per multiplexer with its archive file,
// and the server list with a stream entry per stream name, handed to the output manager.
#include "engine/EncodingGraph.h"

#include "engine/TextConversion.h"
#include "engine/VendaroCore.h"
#include "flvmuxlib/FlvMuxInterfaces.h"
#include "platform/win32/WideFormat.h"
#include "profile/ProfileCodes.h"

namespace VDCore {

namespace {

// Video off leaves no output entry to read a size from, so BindOutputs gives the archive file
// these two figures instead.
constexpr WORD kNoVideoWidth = 320;
constexpr WORD kNoVideoHeight = 240;

}  // namespace

// Audio is counted once per output, on top of that output's own video rate: video at 500 with
// audio at 64 gives 564, and audio alone gives 64. With video off there is exactly one output, so
// index 0 is the only valid one. A bad index still writes 0 to kbps, so a caller may use the value
// without looking at the result.
HRESULT GetStreamTotalBitrate(const CaptureSettings& config, int index, DWORD* kbps) {
  const int outputs = config.videoEnabled ? static_cast<int>(config.videoinfo.outputs.size()) : 1;
  if (index < 0 || index > outputs - 1) {
    *kbps = 0;
    return E_FAIL;
  }
  DWORD total = config.videoEnabled ? config.videoinfo.outputs[static_cast<size_t>(index)].bitrate : 0;
  if (config.audioEnabled) total += config.audioBitrate;
  *kbps = total;
  return S_OK;
}

// Walks the streams by index, and that one index picks the multiplexer, the output settings and
// the archive name, so the three lists must be in the same order. The multiplexers must already
// exist in m_pFlvMuxFilters. The channel ids left in m_channels are what ConfigureServers later
// publishes.
void EncodingGraph::BindOutputs() {
  const CaptureSettings& config = m_core.m_Config;
  const SaveFileSettings& files = config.saveFileSettings;
  // Zero stands for a stream without a channel; MakeServerList drops the names that land on such a
  // slot.
  m_channels.assign(static_cast<size_t>(m_nStreams), 0);
  for (int index = 0; index < m_nStreams; ++index) {
    std::unique_ptr<RyxFlvMux::PacketHandler> channel;
    int32_t chID = 0;
    // A stream whose channel cannot be created keeps its 0 and gets neither a multiplexer binding
    // nor an archive file, while the remaining streams carry on.
    if (!m_core.m_OutputManager.CreateChannel(channel, chID)) continue;
    m_core.m_channelIds.push_back(chID);
    m_channels[static_cast<size_t>(index)] = chID;
    // Taken before the move below, which leaves the unique_ptr empty.
    RyxFlvMux::PacketHandler* handler = channel.get();
    // The multiplexer holds the handler without owning it; the engine keeps it with the channel.
    m_core.m_channelHandlers.push_back(std::move(channel));

    ComPtr<RyxFlvSDK::IFlvMuxConfig> pMuxConfig =
        StreamConfig(m_pFlvMuxFilters[static_cast<size_t>(index)],
                     u"pFlvMuxFilters[index]->FindPin(L\"stream\", &mux_outpin.p())",
                     u"mux_outpin->QueryInterface(__uuidof(IFlvMuxConfig), pMuxConfig.ppv())");
    m_core.Check(pMuxConfig->SetOutput(chID, handler), -108, u"pMuxConfig->SetOutputChannel(chID,channel)");

    if (!files.enabled) continue;
    // Names are matched by position: with three streams and two names, the first two are bound and
    // given files before the third ends the build with -112.
    if (static_cast<size_t>(index) >= files.files.size()) {
      // Without a name the output would go unrecorded while the user asked for its archive.
      m_core.FileLog(FormatUtf16(u"No archive file name for output %d.", index));
      throw -112;
    }
    const bool video = config.videoEnabled;
    const OutputStream* output = video ? &config.videoinfo.outputs[static_cast<size_t>(index)] : nullptr;
    const HRESULT hr = m_core.m_archiveFiles.CreateNewFile(files.files[static_cast<size_t>(index)], chID,
                                                           files.maxFileSize, files.maxTime,
                                                           video ? output->width : kNoVideoWidth,
                                                           video ? output->height : kNoVideoHeight);
    m_core.Check(hr, -112,
                 u"CreateNewFile(strOutputFileName,chID, m_Config.saveFileSettings.maxFileSize, "
                 u"m_Config.saveFileSettings.maxTime, width, height)");
  }
}

// Stream names are paired with channels by position, and the pairing starts afresh for each
// server, so the first name of every server carries the first output.
std::vector<publish::ServerEntry> MakeServerList(const CaptureSettings& config, const std::vector<int32_t>& channels,
                                                const std::function<void(const std::u16string&)>& fileLog) {
  // With video off the value is 0, otherwise the chosen codec's keyFrame setting plus one: a
  // setting of 4 gives 5. Any codec other than H264 takes the VP6 setting.
  const int32_t keyframeSeconds = !config.videoEnabled ? 0
                                  : config.videoinfo.videoCodec == kVideoFormatH264
                                      ? config.videoinfo.advanced.h264.keyFrame + 1
                                      : config.videoinfo.advanced.vp6.keyFrame + 1;
  std::vector<publish::ServerEntry> servers;
  for (const ServerSettings& settings : config.servers) {
    publish::ServerEntry entry{ToNarrowString(settings.url), ToNarrowString(settings.role),
                               ToNarrowString(settings.text), {}};
    for (size_t l = 0; l < settings.streamNames.size(); ++l) {
      // A name past the end of the channel list is treated like a stream whose channel failed:
      // both give 0 and are skipped.
      const int32_t channel = l < channels.size() ? channels[l] : 0;
      if (channel == 0) {
        // A name without an output of its own would be bound to a channel never issued.
        fileLog(u"Stream name " + settings.streamNames[l] + u" of " + settings.url +
                u" has no output; it is not published.");
        continue;
      }
      DWORD totalBitrate = 0;
      // The result can be ignored because a failure has already set the total to 0.
      GetStreamTotalBitrate(config, static_cast<int>(l), &totalBitrate);
      entry.streams.push_back(
          {ToNarrowString(settings.streamNames[l]), channel, keyframeSeconds, static_cast<int32_t>(totalBitrate)});
    }
    // A server is listed even when all its names were skipped, then with an empty stream list.
    servers.push_back(entry);
  }
  return servers;
}

// Must run after BindOutputs: with m_channels still empty, each stream name would be logged and
// left out.
void EncodingGraph::ConfigureServers() {
  const CaptureSettings& config = m_core.m_Config;
  if (!config.streamingEnabled) return;
  const std::vector<publish::ServerEntry> servers =
      MakeServerList(config, m_channels, [this](const std::u16string& line) { m_core.FileLog(line); });
  publish::COutputManager& output = m_core.m_OutputManager;
  publish::ReconnectPolicy policy;
  policy.accessModuleFlag = config.previewEnabled ? 0 : 1;
  policy.limited = config.reconnectEnabled ? 1 : 0;
  policy.attempts = config.reconnectAttempts;
  policy.interval = config.reconnectInterval;
  output.SetReconnectPolicy(policy);
  // Servers connected ahead (the panel's Connect button) keep their connections.
  if (!output.HoldsServers(servers)) output.SetServers(servers);
  m_core.ApplyDVRSettings();
  output.SetAutoAdjust(config.videoinfo.autoAdjust.enabled);
  // Sent whether or not SetServers was called, so servers that kept their connections also get the
  // channel ids of this build.
  output.SetStreamList(servers);
}

}  // namespace VDCore
