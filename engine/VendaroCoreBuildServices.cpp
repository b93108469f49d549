// The engine's build services over its own graph, settings and output manager.
#include "engine/AacEncoderSetup.h"
#include "engine/StreamMetadata.h"
#include "engine/TimecodeReaderHost.h"
#include "engine/VendaroCore.h"
#include "engine/VideoEncoderSetup.h"

namespace VDCore {

// Hands the build steps to helpers over the engine's own state. The video, AAC and metadata
// helpers are made for a single call from the current graph and settings, so they keep nothing
// between calls; the archive files and the timecode host are members and live on. The shared VP6
// size is a member too, because the later quantizer check is given the same value.
HRESULT VendaroCore::ChangeVideoSettings() {
  return VideoEncoderSetup(*this, m_pGraphBuilder, m_Config).ChangeVideoSettings(m_vp6SharedSize);
}

HRESULT VendaroCore::ChangeAACSettings() { return AacEncoderSetup(m_pGraphBuilder, m_Config).ChangeAACSettings(); }

HRESULT VendaroCore::SendMetadataToMux() { return StreamMetadata(m_pGraphBuilder, m_Config).SendMetadataToMux(); }

HRESULT VendaroCore::CreateNewFile(const std::u16string& strFileName, int32_t chID, WORD maxFileSize, DWORD maxTime,
                                   int32_t width, int32_t height) {
  return m_archiveFiles.CreateNewFile(strFileName, chID, maxFileSize, maxTime, width, height);
}

HRESULT VendaroCore::StoreMetadataMessage() {
  return StreamMetadata(m_pGraphBuilder, m_Config).StoreMetadataMessage(*this, m_OutputManager);
}

HRESULT VendaroCore::AttachTimecodeReader(IBaseFilter* captureFilter, IBaseFilter** readerFilter) {
  return m_timecodeHost.AttachTimecodeReader(TimecodePluginFolder(), m_Config, m_pGraphBuilder, captureFilter,
                                             readerFilter);
}

void VendaroCore::PassMuxMetadataToChannels() {
  if (!m_pGraphBuilder) return;
  // A multiplexer starts its stream with a new record: the session's entries go in again.
  StreamMetadata metadata(m_pGraphBuilder, m_Config);
  // The session's entries go in before the channels' metadata is passed on, both through one
  // helper and so over the same graph and settings.
  metadata.SendMetadataToMux();
  metadata.PassMuxMetadataToChannels(m_OutputManager);
}

void VendaroCore::WriteFileMetadata(int32_t channel) { m_archiveFiles.WriteFileMetadata(channel); }

}  // namespace VDCore
