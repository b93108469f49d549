#pragma once
// Writes a channel's packets to an archive file and continues in chunk files
// ("base.YYYYMMDD_HHMMSS.ext") once a size or duration limit is reached, at the next cut point
// (a video key frame, or any packet of an output without video). Every file gets its final
// onMetaData; every chunk starts with the stored codec configurations.
#include <cstdint>
#include <string>

#include "flvmuxlib/tPacket.h"
#include "media/filewriters/IFileWriter.h"
#include "media/framework/IEcmaArray.h"
#include "publish/output/ICFileAdapterSink.h"
#include "publish/output/StoredPacket.h"

namespace publish {

class CFileAdapter {
 public:
  // writer stays the registry's.
  CFileAdapter(IFileWriter* writer, ICFileAdapterSink* sink, int32_t maxSizeMB, uint32_t maxSeconds, int32_t format)
      : m_writer(writer), m_sink(sink), m_sizeLimit(maxSizeMB), m_durationLimit(maxSeconds), m_format(format) {}

  HRESULT WritePacket(RyxFlvSDK::tPacket& packet);
  // The channel's handler; the channel ignores the result.
  long OnPacket(RyxFlvSDK::tPacket& packet) { return WritePacket(packet); }
  void Close();
  // E_FAIL when the path exists already (a recording never overwrites a file) or no file can be
  // created there; the file itself is made at the first packet.
  HRESULT SetPath(const std::u16string& path);
  RyxFlvSDK::tPacket BuildMetadataPacket();
  // The metadata record with duration 0, filled to at least `reserved` bytes.
  RyxFlvSDK::tPacket BuildPlaceholderPacket(uint32_t reserved);
  void CopyMetadataTags();
  void SetCreationDate();
  // The next chunk's name, reserved on disk; false when the base name has no extension of the
  // format (case-sensitive) or no name can be reserved.
  bool NextChunkName();

  void SetFileInfo(const FileInfo& info) { m_info = info; }
  void SetMetadata(RyxPyrel::IEcmaArray* metadata) { m_metadata = metadata; }
  bool HasMetadata() const { return m_metadata != nullptr; }
  bool IsOpen() { return m_writer->IsOpen(); }
  const std::u16string& baseName() const { return m_baseName; }
  int32_t channel() const { return m_channel; }
  void setChannel(int32_t channel, int32_t adapterId) {
    m_channel = channel;
    m_adapterId = adapterId;
  }
  int32_t adapterId() const { return m_adapterId; }
  int32_t fileId() const { return m_fileId; }
  void setFileId(int32_t id) { m_fileId = id; }

 private:
  void Log(const std::u16string& text);
  // The final metadata, written when the file gets none yet.
  void WriteFinalMetadata();
  void WriteStored(const StoredPacket& packet, uint32_t timestamp);
  HRESULT WritePlaceholder(uint32_t reserved, uint32_t timestamp);
  // "onMetaData" and the record into m_metadataBytes, filled to at least `reserved` bytes.
  void SerializeMetadata(uint32_t reserved);

  bool m_open = false;
  FileInfo m_info{};
  IFileWriter* const m_writer;
  ICFileAdapterSink* const m_sink;
  std::u16string m_baseName;
  std::u16string m_currentName;
  int32_t m_channel = 0;
  int32_t m_adapterId = 0;
  int32_t m_fileId = 0;
  bool m_rollDue = false;
  bool m_metadataWritten = false;
  bool m_descriptionFull = false;
  bool m_tagsWritten = false;
  const int32_t m_sizeLimit;
  const uint32_t m_durationLimit;
  const int32_t m_format;
  StoredPacket m_videoConfig;
  StoredPacket m_audioConfig;
  RyxPyrel::IEcmaArray* m_metadata = nullptr;
  bool m_stopped = false;
  // The final metadata packet's bytes while it is written.
  std::vector<uint8_t> m_metadataBytes;
};

}  // namespace publish
