#include "publish/output/CFileAdapter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "media/framework/CBufStream.h"
#include "platform/com/TaskMemory.h"
#include "platform/win32/WideString.h"
#include "publish/output/CChannel.h"

namespace publish {

using RyxFlvSDK::tPacket;

namespace {

constexpr uint32_t kOnMetaDataLength = 13;  // the AMF0 string "onMetaData"
constexpr uint8_t kAmfNull = 0x05;

bool PathExists(const std::u16string& path) {
  struct stat status;
  return stat(Utf16ToUtf8(path).c_str(), &status) == 0;
}

// Creates the file only when nobody has it yet.
bool ReserveFile(const std::u16string& path) {
  const int fd = open(Utf16ToUtf8(path).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace

void CFileAdapter::Log(const std::u16string& text) { m_sink->OnLog(Utf16ToUtf8(text).c_str()); }

HRESULT CFileAdapter::SetPath(const std::u16string& path) {
  if (PathExists(path)) return E_FAIL;
  // A file that cannot be made now (no such folder, no right to write there) will not be made at
  // the first packet either: refused here, the session never runs a recording that writes nothing.
  if (!ReserveFile(path)) {
    Log(u"Error creating file " + path);
    return E_FAIL;
  }
  unlink(Utf16ToUtf8(path).c_str());
  m_baseName = m_currentName = path;
  return S_OK;
}

tPacket CFileAdapter::BuildMetadataPacket() {
  const double duration = m_writer->GetDuration();
  m_metadata->SetNumber("duration", duration);
  m_metadata->SetNumber("lasttimestamp", duration * 1000);
  SerializeMetadata(0);
  m_metadataWritten = true;
  return tPacket{tPacket::kFinalMetadata, 0, m_metadataBytes.data(), int32_t(m_metadataBytes.size()), 0};
}

tPacket CFileAdapter::BuildPlaceholderPacket(uint32_t reserved) {
  // What is known at the start, so that a file whose session never stops still has its metadata;
  // the entries the final record sets are there already, so that it takes the same room.
  m_metadata->SetNumber("duration", 0);
  m_metadata->SetNumber("lasttimestamp", 0);
  SerializeMetadata(reserved);
  return tPacket{tPacket::kPlaceholder, 0, m_metadataBytes.data(), int32_t(m_metadataBytes.size()), 0};
}

void CFileAdapter::SerializeMetadata(uint32_t reserved) {
  const uint32_t size = m_metadata->GetSerializedSize();
  // AMF0 nulls fill the room the record does not take, so the tag stays valid AMF0.
  m_metadataBytes.assign(std::max(kOnMetaDataLength + size, reserved), kAmfNull);
  m_metadataBytes[0] = 0x02;
  m_metadataBytes[1] = 0;
  m_metadataBytes[2] = 10;
  std::memcpy(&m_metadataBytes[3], "onMetaData", 10);
  RyxFlvSDK::CBufStream stream(m_metadataBytes.data() + kOnMetaDataLength, size);
  m_metadata->Serialize(&stream);
}

void CFileAdapter::CopyMetadataTags() {
  for (const char* name : {"author", "copyright", "description", "keywords", "rating", "title"}) {
    char* value = nullptr;
    if (m_metadata->GetString(name, &value) == S_OK && value) {
      // Two native pointers: 16 bytes here.
      const char* pair[2] = {name, value};
      m_writer->WritePacket(5, 0, reinterpret_cast<const uint8_t*>(pair), sizeof pair, 0);
    }
    CoTaskMemFree(value);
  }
  m_tagsWritten = true;
}

void CFileAdapter::SetCreationDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local;
  localtime_r(&now, &local);
  char text[64];
  asctime_r(&local, text);
  m_metadata->AddString("creationdate", text);
}

bool CFileAdapter::NextChunkName() {
  const char16_t* extension = m_format == 1 ? u".flv" : m_format == 2 ? u".f4v" : nullptr;
  const size_t at = extension ? m_baseName.rfind(extension) : std::u16string::npos;
  if (at == std::u16string::npos) return false;
  const std::time_t now = std::time(nullptr);
  std::tm local;
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, ".%Y%m%d_%H%M%S", &local);
  const std::u16string stem = m_baseName.substr(0, at) + Utf8ToUtf16(stamp);
  // Two roll-overs within one second must not share a name.
  for (int suffix = 0; suffix < 1000; ++suffix) {
    std::u16string name = stem;
    if (suffix) {
      name += u'_';
      name += Utf8ToUtf16(std::to_string(suffix));
    }
    name += extension;
    if (ReserveFile(name)) {
      m_currentName = name;
      return true;
    }
  }
  return false;
}

void CFileAdapter::WriteFinalMetadata() {
  if (!m_metadata || m_metadataWritten) return;
  const tPacket packet = BuildMetadataPacket();
  m_writer->WritePacket(packet.kind, packet.codec, packet.data, uint32_t(packet.size), packet.timestamp);
}

HRESULT CFileAdapter::WritePlaceholder(uint32_t reserved, uint32_t timestamp) {
  const tPacket placeholder = BuildPlaceholderPacket(reserved);
  return m_writer->WritePacket(placeholder.kind, 0, placeholder.data, uint32_t(placeholder.size), timestamp);
}

void CFileAdapter::WriteStored(const StoredPacket& packet, uint32_t timestamp) {
  if (packet.bytes.empty()) return;
  m_writer->WritePacket(packet.kind, packet.codec, packet.bytes.data(), uint32_t(packet.bytes.size()), timestamp);
}

HRESULT CFileAdapter::WritePacket(tPacket& packet) {
  if (m_stopped) return E_FAIL;
  // Kept for both formats: every chunk must decode on its own.
  const bool newVideoConfig = CChannel::IsAvcSequenceHeader(packet);
  if (newVideoConfig) m_videoConfig = StoredPacket(packet);
  if (CChannel::IsAacSequenceHeader(packet)) m_audioConfig = StoredPacket(packet);

  // An H.264 end of sequence carries the key-frame flag but starts nothing.
  const bool endOfSequence = packet.codec == 1 && packet.size > 1 && packet.data[1] == 2;
  const bool cutPoint = !m_info.videoPresent || (m_rollDue && packet.kind == tPacket::kVideo && packet.size > 0 &&
                                                 (packet.data[0] & 0x10) && !endOfSequence);
  bool chunkStart = false;
  if (m_open && ((m_rollDue && cutPoint) || (m_descriptionFull && newVideoConfig))) {
    WriteFinalMetadata();
    if (m_format == 2 && m_metadata && !m_tagsWritten) CopyMetadataTags();
    m_writer->Close();
    m_writer->SetBytesWritten(0);
    m_writer->SetTimeRange(0, 0);
    m_open = m_rollDue = m_descriptionFull = false;
    chunkStart = true;
    if (!NextChunkName()) {
      Log(u"Error creating new chunk file for original file " + m_baseName +
          u". From now, No data would be written for this channel to file.");
      m_stopped = true;
      return E_FAIL;
    }
    Log(u"New chunk file " + m_currentName + u" created for original file " + m_baseName + u".");
  }
  if (!m_open) {
    if (FAILED(m_writer->Open(m_currentName.c_str()))) {
      if (!m_stopped) Log(u"Error creating file " + m_currentName);
      m_stopped = true;
      return E_FAIL;
    }
    m_open = true;
    if (FAILED(m_writer->Configure(&m_info))) {
      m_open = false;
      return E_FAIL;
    }
    m_metadataWritten = m_tagsWritten = false;
    if (chunkStart && m_metadata) SetCreationDate();
    // An FLV file reserves the final metadata's room first, the first file too: the
    // multiplexer sends no placeholder for every kind of output.
    if (m_format == 1 && m_metadata && packet.kind != tPacket::kPlaceholder) WritePlaceholder(0, 0);
    if (chunkStart) {
      // Stamped with the cut packet's time: the chunk starts there.
      if (!newVideoConfig) WriteStored(m_videoConfig, packet.timestamp);
      if (!CChannel::IsAacSequenceHeader(packet)) WriteStored(m_audioConfig, packet.timestamp);
    }
    m_sink->OnFileOpened();
  }
  // The multiplexer's placeholder only reserves the room: it is written as the record so far.
  const HRESULT result =
      m_format == 1 && m_metadata && packet.kind == tPacket::kPlaceholder
          ? WritePlaceholder(uint32_t(std::max(packet.size, 0)), packet.timestamp)
          : m_writer->WritePacket(packet.kind, packet.codec, packet.data, uint32_t(packet.size > 0 ? packet.size : 0),
                                  packet.timestamp);
  if (!m_rollDue) {
    if (m_sizeLimit && (m_writer->GetBytesWritten() >> 20) >= uint32_t(m_sizeLimit))
      m_rollDue = true;
    else if (m_durationLimit && m_writer->GetDuration() >= m_durationLimit)
      m_rollDue = true;
  }
  if (m_format == 2 && !m_descriptionFull) m_descriptionFull = m_writer->IsSampleDescriptionFull(1);
  return result;
}

void CFileAdapter::Close() {
  const bool wasOpen = m_open;
  if (m_open) {
    WriteFinalMetadata();
    if (m_format == 2 && m_metadata && !m_tagsWritten) CopyMetadataTags();
  }
  m_writer->Close();
  if (wasOpen) Log(u"File " + m_currentName + u" closed.");
  m_open = false;
}

}  // namespace publish
