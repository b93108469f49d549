#pragma once
// The F4V writer's file access: positioned reads and writes at 64-bit offsets on one file, with
// the result codes of the port family (0 for success).
#include <cstdint>
#include <string>

namespace Tolquin {

enum : int32_t {
  kPortNullArgument = int32_t(0xC0080001),
  kPortOpenFailed = int32_t(0xC00C0001),
  kPortReadFailed = int32_t(0xC00C0002),
  kPortWriteFailed = int32_t(0xC00C0003),
  kPortSetSizeFailed = int32_t(0xC00C0005),
};

class CPort {
 public:
  virtual ~CPort() = default;
  virtual int32_t SetSize(uint64_t size) = 0;
  virtual uint64_t GetSize() = 0;
  virtual int32_t Close() = 0;
  virtual int32_t ReadAt(uint64_t offset, uint32_t count, void* buffer) = 0;
  virtual int32_t WriteAt(uint64_t offset, uint32_t count, const void* buffer) = 0;
  virtual int32_t Flush() { return 0; }
  virtual bool HasName() { return false; }
  // ReadAt, reporting the whole count as read.
  virtual int32_t ReadAtCounted(uint64_t offset, uint32_t count, uint32_t* read, void* buffer) {
    const int32_t result = ReadAt(offset, count, buffer);
    if (read) *read = count;
    return result;
  }
  virtual int32_t Open(const char16_t* path) = 0;
};

class CFilePort final : public CPort {
 public:
  // Mode 1 creates (or empties) the file for reading and writing, 2 opens or creates it for
  // reading and writing, any other value opens an existing file for reading.
  CFilePort(int32_t mode, bool deleteOnClose) : m_mode(mode), m_deleteOnClose(deleteOnClose) {}
  ~CFilePort() override;

  int32_t SetSize(uint64_t size) override;
  uint64_t GetSize() override;
  int32_t Close() override;
  int32_t ReadAt(uint64_t offset, uint32_t count, void* buffer) override;
  int32_t WriteAt(uint64_t offset, uint32_t count, const void* buffer) override;
  int32_t Open(const char16_t* path) override;

 private:
  const int32_t m_mode;
  const bool m_deleteOnClose;
  std::string m_path;
  int m_fd = -1;
};

}  // namespace Tolquin
