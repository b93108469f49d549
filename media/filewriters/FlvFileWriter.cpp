/*
 * Turns packets into FLV tags at the stream's current position. The first packet after Configure
 * also writes the file header, so Open and Configure come before the packets. The private helpers
 * throw WriteError when the stream fails; WritePacket catches it, cuts the file back and returns
 * E_FAIL. Kind 6 reserves a metadata tag and remembers its position and size, which kind 4 later
 * uses to overwrite it in place.
 */
#include "media/filewriters/FlvFileWriter.h"

#include <vector>

namespace {

constexpr uint8_t kAudioTag = 8;
constexpr uint8_t kVideoTag = 9;
constexpr uint8_t kScriptTag = 18;
constexpr uint32_t kTagHeader = 11;
// AMF0 null: the filler that keeps a short final record valid AMF0 up to the placeholder's size.
constexpr uint8_t kAmfNull = 0x05;

void Put24(uint8_t* out, uint32_t value) {
  out[0] = uint8_t(value >> 16);
  out[1] = uint8_t(value >> 8);
  out[2] = uint8_t(value);
}

// Big-endian: 0x01020304 becomes 01 02 03 through Put24, then 04.
void Put32(uint8_t* out, uint32_t value) {
  Put24(out, value >> 8);
  out[3] = uint8_t(value);
}

}  // namespace

FlvFileWriter::FlvFileWriter() { m_log.Open("FlvFileWriter.txt", u"FileWriter", false); }

HRESULT FlvFileWriter::Open(const char16_t* path) {
  if (!path || FAILED(m_stream.Open(path, u"wb"))) return E_FAIL;
  m_open = true;
  return S_OK;
}

HRESULT FlvFileWriter::Close() {
  m_stream.Close();
  m_open = false;
  return S_OK;
}

HRESULT FlvFileWriter::Configure(const FileInfo* info) {
  if (info) m_info = *info;
  m_headerWritten = false;
  // Stays false until WritePacket has written the header and sets it there.
  m_awaitingFirstAV = false;
  m_placeholderReserved = false;
  m_placeholderPosition = 0;
  m_placeholderSize = 0;
  return S_OK;
}

void FlvFileWriter::Put(const void* bytes, uint32_t count) {
  ULONG written = 0;
  // A short count is a failure even with S_OK, since a partly written field would shift everything
  // after it.
  if (m_stream.Write(bytes, count, &written) != S_OK || written != count) throw WriteError();
}

uint64_t FlvFileWriter::Position() {
  ULARGE_INTEGER position{};
  LARGE_INTEGER none;
  none.QuadPart = 0;
  if (FAILED(m_stream.Seek(none, STREAM_SEEK_CUR, &position))) throw WriteError();
  return position.QuadPart;
}

void FlvFileWriter::SeekTo(uint64_t position) {
  LARGE_INTEGER move;
  move.QuadPart = int64_t(position);
  if (FAILED(m_stream.Seek(move, STREAM_SEEK_SET, nullptr))) throw WriteError();
}

void FlvFileWriter::WriteHeader() {
  SeekTo(0);
  const uint8_t flags = uint8_t((m_info.videoPresent ? 0x01 : 0) | (m_info.audioPresent ? 0x04 : 0));
  const uint8_t signature[5] = {'F', 'L', 'V', 1, flags};
  Put(signature, sizeof(signature));
  uint8_t field[4];
  Put32(field, 9);
  Put(field, 4);
  Put32(field, 0);
  Put(field, 4);
  // Five signature bytes, a 4-byte header size and a 4-byte zero as the first previous-tag size:
  // counting starts at 13.
  m_bytesWritten = Position();
}

void FlvFileWriter::WriteTag(uint8_t type, const uint8_t* body, uint32_t size, uint32_t timestamp) {
  const uint64_t start = Position();
  uint8_t field[4];
  Put(&type, 1);
  Put24(field, size);
  Put(field, 3);
  // The low 24 bits go first and the high 8 after them: 0x01020304 is stored as 02 03 04 01.
  Put24(field, timestamp & 0xFFFFFF);
  Put(field, 3);
  field[0] = uint8_t(timestamp >> 24);
  Put(field, 1);
  Put24(field, 0);
  Put(field, 3);
  // Only a placeholder comes here with a null body and a size above zero; WritePacket refuses that
  // for the other kinds.
  if (body) {
    Put(body, size);
  } else {
    WriteZeroBody(size);
  }
  // The 11 header bytes plus the body: a body of 100 gives 111. Position is read before this field
  // is written, so the field does not count itself.
  Put32(field, uint32_t(Position() - start));
  Put(field, 4);
}

void FlvFileWriter::WriteZeroBody(uint32_t size) {
  std::vector<uint8_t> body(size, 0);
  if (size > 0) body[0] = 0x02;
  Put(body.data(), size);
}

void FlvFileWriter::WriteFinalMetadata(const uint8_t* data, uint32_t size, uint32_t timestamp) {
  if (!m_placeholderReserved) return;
  if (size > m_placeholderSize) {
    // It would run over the tags that follow the placeholder: it goes to the end instead.
    m_log.Printf("Final metadata of %u bytes larger than its placeholder of %u bytes: appended at the end.", size,
                 m_placeholderSize);
    WriteTag(kScriptTag, data, size, uint32_t(m_lastTime - m_firstTime));
    return;
  }
  const uint64_t back = Position();
  SeekTo(m_placeholderPosition);
  // A shorter record is followed by AMF0 nulls, so the tag keeps the placeholder's size.
  std::vector<uint8_t> body(m_placeholderSize, kAmfNull);
  // With 400 bytes reserved and 350 of data, 50 nulls remain at the end and both size fields of
  // the tag keep their values.
  std::copy(data, data + size, body.begin());
  WriteTag(kScriptTag, body.data(), m_placeholderSize, timestamp);
  // Without this the next packet would overwrite the tags behind the placeholder.
  SeekTo(back);
}

HRESULT FlvFileWriter::WritePacket(int32_t kind, int32_t, const uint8_t* data, uint32_t size, uint32_t timestamp) {
  if (!m_headerWritten) {
    try {
      WriteHeader();
    } catch (const WriteError&) {
      return E_FAIL;
    }
    m_headerWritten = true;
    m_awaitingFirstAV = true;
  }
  uint8_t type;
  switch (kind) {
    case 1: type = kAudioTag; break;
    case 2: type = kVideoTag; break;
    case 3:
    case 4:
    case 6: type = kScriptTag; break;
    default: return E_FAIL;
  }
  if (kind != 6 && size > 0 && !data) return E_FAIL;
  const bool audioVideo = kind == 1 || kind == 2;
  uint64_t before = 0;
  try {
    before = Position();
    if (kind == 6) {
      m_placeholderPosition = before;
      m_placeholderSize = size;
      // A placeholder with data holds the record as it is known now; without, it only reserves.
      WriteTag(kScriptTag, data, size, timestamp);
      m_placeholderReserved = true;
    } else if (kind == 4) {
      WriteFinalMetadata(data, size, timestamp);
    } else {
      // Set before the tag is written, so that the first audio or video tag gets time 0.
      if (m_awaitingFirstAV && audioVideo) m_firstTime = timestamp;
      // The unsigned difference survives a wrap of the timestamp: a first time of 0xFFFFFFF0 and
      // 0x10 now give 32.
      WriteTag(type, data, size, uint32_t(timestamp - m_firstTime));
    }
    m_bytesWritten += (Position() - before) + 1;
  } catch (const WriteError&) {
    // The file ends at the last whole tag, so a reader never meets half a tag.
    try {
      SeekTo(before);
      ULARGE_INTEGER end;
      end.QuadPart = before;
      m_stream.SetSize(end);
    } catch (const WriteError&) {
    }
    // The reserved tag has been cut off, so final metadata must not seek to it.
    if (kind == 6) m_placeholderReserved = false;
    return E_FAIL;
  }
  // Reached only after a successful write: if the first audio or video packet fails, the next one
  // sets the start time.
  if (m_awaitingFirstAV) {
    if (audioVideo) {
      m_firstTime = m_lastTime = timestamp;
      m_awaitingFirstAV = false;
    }
  } else if (audioVideo) {
    m_lastTime = timestamp;
  }
  return S_OK;
}
