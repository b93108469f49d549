#pragma once
// A buffered big-endian write stream over a port: small writes collect in a 4096-byte buffer
// that goes to the port at its base offset; large payloads go straight to the port. Moving the
// position flushes first, so a rewrite in place reaches the port before writing goes on.
#include <cstdint>
#include <memory>

#include "media/filewriters/CFilePort.h"
#include "platform/com/Guid.h"

namespace Tolquin {

constexpr int32_t kNotSupported = 0x400D0004;

struct IVUnknown {
  virtual int32_t QueryInterface(REFIID iid, void** object) = 0;
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;

 protected:
  virtual ~IVUnknown() = default;
};

struct IVWriteStream : public IVUnknown {
  virtual int32_t Open() = 0;
  virtual int32_t Close() = 0;
  virtual bool IsOpen() = 0;
  virtual int32_t GetPosition(uint64_t* position) = 0;
  virtual void SetPosition(uint64_t position) = 0;
  virtual void WriteInt8(int8_t value) = 0;
  virtual void WriteUInt8(uint8_t value) = 0;
  virtual void WriteUInt16(uint16_t value) = 0;
  // Three entries of the same effect: four bytes, most significant first.
  virtual void WriteInt32(int32_t value) = 0;
  virtual void WriteUInt32(uint32_t value) = 0;
  virtual void WriteFourcc(uint32_t value) = 0;
  // A 32-bit value held in memory order, written reversed as one block.
  virtual void WriteUInt32Swapped(uint32_t value) = 0;
  virtual void WriteUInt64(uint64_t value) = 0;
  virtual void WriteZeros(uint64_t count) = 0;
  virtual void WriteBytes(uint32_t count, const void* data) = 0;
  virtual void Write(uint32_t count, const void* data) = 0;
  virtual void Flush(bool sync) = 0;
};

class CWriteStream final : public IVWriteStream {
 public:
  static constexpr uint32_t kBufferSize = 4096;

  // The caller keeps the port and the path alive; the stream never closes or deletes the port.
  CWriteStream(CPort* port, const char16_t* path);
  ~CWriteStream() override;

  int32_t QueryInterface(REFIID, void**) override { return kNotSupported; }
  int32_t AddRef() override;
  int32_t Release() override;

  int32_t Open() override;
  int32_t Close() override;
  bool IsOpen() override;
  int32_t GetPosition(uint64_t* position) override;
  void SetPosition(uint64_t position) override;
  void WriteInt8(int8_t value) override { WriteUInt8(uint8_t(value)); }
  void WriteUInt8(uint8_t value) override { Write(1, &value); }
  void WriteUInt16(uint16_t value) override;
  void WriteInt32(int32_t value) override { WriteUInt32(uint32_t(value)); }
  void WriteUInt32(uint32_t value) override;
  void WriteFourcc(uint32_t value) override { WriteUInt32(value); }
  void WriteUInt32Swapped(uint32_t value) override;
  void WriteUInt64(uint64_t value) override;
  void WriteZeros(uint64_t count) override;
  void WriteBytes(uint32_t count, const void* data) override { Write(count, data); }
  void Write(uint32_t count, const void* data) override;
  void Flush(bool sync) override;

  // A port write has failed since the stream was made: bytes are missing from the file.
  bool HasFailed() const;

 private:
  struct State;
  // Hands `count` bytes to the port at the base offset and moves the base offset past them.
  void PutToPort(uint32_t count, const uint8_t* data);

  std::unique_ptr<State> m_state;
  const char16_t* m_path;
};

}  // namespace Tolquin
