// The once-a-second work of a running encoding graph: the statistics, the free space of the
// archive volume, the RTMP send buffers of every server, whether any output is left, and the
// VP6 bit-rate check.
#include "engine/EncodingStatisticsCollector.h"
#include "engine/TextConversion.h"
#include "engine/VendaroCore.h"
#include "profile/ProfileCodes.h"

namespace VDCore {

namespace {

// Decides once a round whether the session may go on. The monitoring loop calls RunPeriodicChecks
// and ends with the result it returns; an empty answer lets the loop continue. The disk and output
// checks share the "gave up" and "archive stopped" flags that Prepare sets up, and the session
// ends when no output remains. The buffer check reaches the engine and the output manager through
// a small adapter that lives for one check.
constexpr double kLowestFreeMegabytes = 64.0;

// The buffer check's view of the engine's output manager.
class SessionOutputs final : public RtmpBufferCheck::Outputs {
 public:
  SessionOutputs(VendaroCore& core, publish::COutputManager& output) : m_core(core), m_output(output) {}
  int32_t GetServerState(const std::string& url) override { return m_output.GetServerState(url); }
  HRESULT GetBufferedSize(const std::string& url, int* kilobytes) override {
    return m_core.GetBufferedSize(url, kilobytes);
  }
  HRESULT GetBufferedDuration(const std::string& url, double* seconds) override {
    return m_core.GetBufferedDuration(url, seconds);
  }
  HRESULT ReconnectNow(const std::string& url) override { return m_output.ReconnectNow(url, true); }
  void MarkForReconnect(const std::string& url) override { m_output.MarkForReconnect(url); }
  void DisplayLog(const std::u16string& text) override { m_core.DisplayLog(text); }

 private:
  VendaroCore& m_core;
  publish::COutputManager& m_output;
};

// The folder part of a file name: "." for a bare name.
std::u16string FolderOf(const std::u16string& file) {
  // "/rec/a.flv" gives "/rec", while "/a.flv" gives "/" because cutting at position 0 would leave
  // an empty name.
  const size_t slash = file.find_last_of(u'/');
  if (slash == std::u16string::npos) return u".";
  return slash == 0 ? u"/" : file.substr(0, slash);
}

}  // namespace

std::optional<HRESULT> VendaroCore::RunPeriodicChecks() {
  // The loop raises the counter after each round. The disk is checked at 0 and again at 30, where
  // the reset to 0 also makes the ten-round test below true; that one runs at 0, 10 and 20.
  if (m_monitorRounds % 30 == 0) {
    m_monitorRounds = 0;
    if (const auto ended = CheckDiskSpace()) return ended;
  }
  if (m_monitorRounds % 10 == 0) {
    // A local copy, so the whole check works with one set of values.
    const CaptureSettings config = Settings();
    if (config.streamingEnabled && config.muxOptions.rtmpBufferCheck) {
      SessionOutputs outputs(*this, m_OutputManager);
      m_bufferCheck.Check(config.servers, config.muxOptions.maxRtmpBufferSize, config.muxOptions.maxRtmpBufferDuration,
                          outputs);
    }
    // Outputs that were not configured are already marked by Prepare, so this also holds for a
    // session with only an archive or only one server.
    if (m_primaryGaveUp && m_backupGaveUp && m_archiveStopped) {
      return StopOnGraphEvent(-139, u"Graph.Stopped.NoOutput");
    }
  }
  if (m_Config.videoinfo.videoCodec == kVideoFormatVP6) AdjustVP6QuantizerLimits();
  return std::nullopt;
}

std::optional<HRESULT> VendaroCore::CheckDiskSpace() {
  const SaveFileSettings& save = m_Config.saveFileSettings;
  // Once low space was found, the check does not run again while the flag is set.
  if (!save.enabled || m_diskSpaceLow || save.files.empty()) return std::nullopt;
  uint64_t freeBytes = 0;
  // A failed query counts as enough space and does not end the session.
  if (!m_freeSpaceQuery(FolderOf(save.files.front()).c_str(), &freeBytes)) return std::nullopt;
  // Megabytes are decimal here: 64000000 free bytes are enough, 63999999 are not.
  if (freeBytes / 1000000.0 >= kLowestFreeMegabytes) return std::nullopt;
  m_diskSpaceLow = true;
  if (m_Config.streamingEnabled) {
    m_archiveStopped = true;
    // While one server is still in use, only the archive ends and the stream goes on. Otherwise
    // nothing is left to write to, and the encoding stops below.
    if (!m_primaryGaveUp || !m_backupGaveUp) {
      ReportError(-135);
      m_archiveFiles.CloseAllFiles();
      return std::nullopt;
    }
  }
  return StopOnGraphEvent(-134, u"Graph.Stopped.InsufficientDiskSpace");
}

HRESULT VendaroCore::CollectStatistics() {
  // Held for the whole collection, so GetStatistics waits for a complete set of figures.
  ryxcommon::OS::Lock guard(&m_statisticsLock);
  return CollectEncodingStatistics(m_pGraphBuilder, m_Config, m_statistics);
}

HRESULT VendaroCore::AdjustVP6QuantizerLimits() {
  return m_bitrateCheck.AdjustVP6QuantizerLimits(m_pGraphBuilder, m_Config, m_vp6SharedSize, *this, *this,
                                                 m_quantizerLock);
}

HRESULT VendaroCore::GetBufferedSize(const std::string& url, int* kilobytes) {
  publish::StatisticsTable table;
  *kilobytes = 0;
  if (FAILED(GetConnectionStates(table))) return E_FAIL;
  *kilobytes = BufferedSize(table, url);
  return S_OK;
}

HRESULT VendaroCore::GetBufferedDuration(const std::string& url, double* seconds) {
  publish::StatisticsTable table;
  *seconds = 0;
  if (FAILED(GetConnectionStates(table))) return E_FAIL;
  *seconds = BufferedDuration(table, url);
  return S_OK;
}

}  // namespace VDCore
