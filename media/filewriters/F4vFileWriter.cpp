/*
 * Feeds packets to a fragmented F4V container and keeps the byte count and time range of the
 * recording. Open creates the file and keeps its path; Configure then builds port, stream and
 * container over that path, and WritePacket refuses packets while there is no container. Close
 * finishes the container and takes all three down. Open and Configure both run it first, so a file
 * in progress is ended before the next one begins.
 */
#include "media/filewriters/F4vFileWriter.h"

#include <cstring>

namespace {

constexpr int32_t kAudio = 1;
constexpr int32_t kVideo = 2;
constexpr int32_t kFinalMetadata = 4;
constexpr int32_t kTag = 5;
constexpr int32_t kCreateAlways = 1;
constexpr int32_t kOpenAlways = 2;

// AVC and AAC sequence headers carry no media time; every other audio or video packet does,
// whatever its second byte holds (VP6's adjustment byte, MP3 or Nellymoser payload).
bool IsSequenceHeader(int32_t kind, const uint8_t* data, uint32_t size) {
  // An AVC packet that starts 0x17 0x00 or an AAC one that starts 0xAF 0x00 is a header; 0xAF 0x01
  // is media.
  if (size < 2 || data[1] != 0) return false;
  return kind == kVideo ? (data[0] & 0x0F) == 7 : (data[0] >> 4) == 10;
}

}  // namespace

HRESULT F4vFileWriter::Open(const char16_t* path) {
  if (!path) return E_FAIL;
  // The stream of a file still configured points at the stored path: that file ends first.
  Close();
  m_path = path;
  Tolquin::CFilePort port(kCreateAlways, false);
  if (port.Open(m_path.c_str()) != 0) return E_FAIL;
  port.Close();
  return S_OK;
}

HRESULT F4vFileWriter::Configure(const FileInfo* info) {
  if (!info) return E_FAIL;
  Close();
  m_port = std::make_unique<Tolquin::CFilePort>(kOpenAlways, false);
  m_stream = std::make_unique<Tolquin::CWriteStream>(m_port.get(), m_path.c_str());
  m_container = std::make_unique<Tolquin_New::CF4VContainerWithMoof>(m_stream.get());
  if (info->videoPresent) m_container->SetVideoSize(info->width, info->height);
  if (!m_container->IsOpen()) {
    Close();
    return E_FAIL;
  }
  return S_OK;
}

HRESULT F4vFileWriter::WritePacket(int32_t kind, int32_t, const uint8_t* data, uint32_t size, uint32_t timestamp) {
  if (!m_container || kind < kAudio || kind > kTag) return E_FAIL;
  if (kind == kFinalMetadata) return S_OK;
  if (m_container->HasFailed()) return E_FAIL;
  if (kind == kTag) return WriteTag(data, size);
  if (!m_container->WritePacket(kind, data, size, timestamp) || m_container->HasFailed()) return E_FAIL;
  // Sequence headers stay out of the time range: a header at 0 with frames at 5000 and 7000 gives
  // a duration of 2 seconds, not 7.
  if ((kind == kAudio || kind == kVideo) && size > 0 && !IsSequenceHeader(kind, data, size)) {
    if (m_awaitingFirstAV) {
      m_firstTime = timestamp;
      m_awaitingFirstAV = false;
    }
    m_lastTime = timestamp;
  }
  m_bytesWritten += size;
  return S_OK;
}

HRESULT F4vFileWriter::WriteTag(const uint8_t* data, uint32_t size) {
  // Two native pointers: 16 bytes on a 64-bit build.
  const char* texts[2] = {};
  if (!data || size < sizeof(texts)) return E_FAIL;
  // The packet holds pointers, not text, so both strings must stay alive during this call.
  std::memcpy(texts, data, sizeof(texts));
  if (!texts[0] || !texts[1] || !m_container->AddTag(texts[0], texts[1]) || m_container->HasFailed()) return E_FAIL;
  m_bytesWritten += size;
  return S_OK;
}

bool F4vFileWriter::IsSampleDescriptionFull(int32_t kind) {
  if (!m_container || kind < 1 || kind > 3) return false;
  return m_container->IsSampleDescriptionFull(Tolquin_New::TrackKind(kind - 1));
}

HRESULT F4vFileWriter::Close() {
  // Reverse order of construction: the container finishes through the stream, which was built on
  // the port.
  if (m_container) m_container->Finish();
  m_container.reset();
  if (m_stream) m_stream->Close();
  m_stream.reset();
  m_port.reset();
  m_awaitingFirstAV = true;
  return S_OK;
}
