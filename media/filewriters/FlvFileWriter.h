#pragma once
// Writes the FLV file layout (header, tags with their previous-tag sizes) around the tag bodies
// the multiplexer makes. A metadata placeholder reserves room near the head of the file, which
// the final metadata later overwrites in place. Every field is its own write and the file stream
// flushes each one, so a packet has reached the system when WritePacket returns.
#include <stdexcept>

#include "media/filewriters/IFileWriter.h"
#include "media/framework/CFileStream.h"
#include "media/framework/DebugLog.h"

class FlvFileWriter final : public IFileWriter {
 public:
  // A write that failed or came up short.
  class WriteError : public std::runtime_error {
   public:
    WriteError() : std::runtime_error("FLV file write failed") {}
  };

  FlvFileWriter();

  HRESULT Open(const char16_t* path) override;
  HRESULT Configure(const FileInfo* info) override;
  HRESULT WritePacket(int32_t kind, int32_t codec, const uint8_t* data, uint32_t size, uint32_t timestamp) override;
  bool IsOpen() override { return m_open; }
  HRESULT Close() override;
  uint32_t GetBytesWritten() override { return uint32_t(m_bytesWritten); }
  double GetDuration() override { return double(uint32_t(m_lastTime - m_firstTime)) / 1000.0; }
  bool IsSampleDescriptionFull(int32_t) override { return false; }
  void SetBytesWritten(uint32_t bytes) override { m_bytesWritten = bytes; }
  void SetTimeRange(uint32_t first, uint32_t last) override {
    m_firstTime = first;
    m_lastTime = last;
  }

 private:
  void WriteHeader();
  void WriteTag(uint8_t type, const uint8_t* body, uint32_t size, uint32_t timestamp);
  // The body of a placeholder without data: 0x02 and zeros.
  void WriteZeroBody(uint32_t size);
  void WriteFinalMetadata(const uint8_t* data, uint32_t size, uint32_t timestamp);
  void Put(const void* bytes, uint32_t count);
  uint64_t Position();
  void SeekTo(uint64_t position);

  // The stream is final and counts without deleting: the writer holds one.
  RyxFlvSDK::CFileStream m_stream;
  bool m_open = false;
  FileInfo m_info{};
  bool m_headerWritten = false;
  bool m_placeholderReserved = false;
  uint64_t m_placeholderPosition = 0;
  uint32_t m_placeholderSize = 0;
  uint32_t m_firstTime = 0;
  uint32_t m_lastTime = 0;
  uint64_t m_bytesWritten = 0;
  bool m_awaitingFirstAV = false;
  ryxcommon::DebugLog m_log;
};
