// The restart of a running session after a multiplexer's video queue overflowed: the graph
// stops, every server is connected anew, every archive file starts again under its name (the
// old recording moved to a numbered name), and the graph runs again.
#include "engine/TextConversion.h"
#include "engine/VendaroCore.h"

namespace VDCore {

namespace {

constexpr HRESULT kFileFailure = -112;

}  // namespace

HRESULT VendaroCore::RestartGraph() {
  StopFilterGraph();
  const CaptureSettings config = Settings();
  if (config.streamingEnabled) {
    for (const ServerSettings& server : config.servers) {
      const std::string url = ToNarrowString(server.url);
      if (FAILED(m_OutputManager.ReconnectNow(url, false))) {
        m_OutputManager.MarkForReconnect(url);
      } else if (server.role == u"Primary") {
        m_primaryGaveUp = false;
      } else if (server.role == u"Backup") {
        m_backupGaveUp = false;
      }
      m_bufferCheck.Reset(url);
    }
  }
  if (config.saveFileSettings.enabled) {
    const std::map<int32_t, ArchiveFileEntry> files = m_archiveFiles.Files();
    m_archiveFiles.CloseAllFiles();
    for (const auto& [fileID, entry] : files) {
      HRESULT hr = CreateNewFile(entry.strFileName, entry.chID, config.saveFileSettings.maxFileSize,
                                 config.saveFileSettings.maxTime, entry.width, entry.height);
      if (FAILED(hr)) {
        LogFailure(hr, u"CreateNewFile(strFileName,chID, m_Config.saveFileSettings.maxFileSize, "
                       u"m_Config.saveFileSettings.maxTime, width, height)");
        return kFileFailure;
      }
      hr = SendMetadataToMux();
      if (FAILED(hr)) {
        LogFailure(hr, u"SendMetadataToMux()");
        return kFileFailure;
      }
    }
  }
  // A graph that does not run again leaves the session producing nothing: the loop ends it.
  const HRESULT run = RunFilterGraph();
  if (run < 0) return run;
  if (m_graphKind == kEncodingGraph && config.videoinfo.autoAdjust.enabled) StartAutoAdjust();
  return S_OK;
}

}  // namespace VDCore
