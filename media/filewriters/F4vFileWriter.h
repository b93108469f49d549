#pragma once
// Records the multiplexer's packets as a fragmented F4V file. The file is created at Open; at
// Configure a port, a write stream and the container are made over it, and the container opens
// and closes the file around each packet. A failed write to the file fails every later packet,
// so the caller ends the recording instead of losing media silently.
#include <memory>
#include <string>

#include "media/filewriters/CF4VContainerWithMoof.h"
#include "media/filewriters/CFilePort.h"
#include "media/filewriters/CWriteStream.h"
#include "media/filewriters/IFileWriter.h"

class F4vFileWriter final : public IFileWriter {
 public:
  ~F4vFileWriter() override { Close(); }

  HRESULT Open(const char16_t* path) override;
  HRESULT Configure(const FileInfo* info) override;
  HRESULT WritePacket(int32_t kind, int32_t codec, const uint8_t* data, uint32_t size, uint32_t timestamp) override;
  bool IsOpen() override { return m_container && m_container->IsOpen(); }
  HRESULT Close() override;
  uint32_t GetBytesWritten() override { return uint32_t(m_bytesWritten); }
  double GetDuration() override { return double(uint32_t(m_lastTime - m_firstTime)) / 1000.0; }
  bool IsSampleDescriptionFull(int32_t kind) override;
  void SetBytesWritten(uint32_t bytes) override { m_bytesWritten = bytes; }
  void SetTimeRange(uint32_t first, uint32_t last) override {
    m_firstTime = first;
    m_lastTime = last;
  }

 private:
  // A kind-5 packet: the tag's name and value, both zero-terminated texts.
  HRESULT WriteTag(const uint8_t* data, uint32_t size);

  std::u16string m_path;
  std::unique_ptr<Tolquin::CFilePort> m_port;
  std::unique_ptr<Tolquin::CWriteStream> m_stream;
  std::unique_ptr<Tolquin_New::CF4VContainerWithMoof> m_container;
  uint32_t m_firstTime = 0;
  uint32_t m_lastTime = 0;
  uint64_t m_bytesWritten = 0;
  bool m_awaitingFirstAV = true;
};
