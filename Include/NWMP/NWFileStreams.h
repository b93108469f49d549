#pragma once
// Byte streams over a disk file: the typed reads and writes of the stream classes on NWFile.

#include <cstdint>

#include "NWMP/NWFile.h"
#include "NWMP/NWInputStream.h"
#include "NWMP/NWOutputStream.h"

namespace NW {

class NWFileInputStream : public NWInputStream {
public:
    ~NWFileInputStream() override;
    // Closes any open file and opens the path for reading; true on success.
    bool Open(const char* path);
    void Close() { m_file.Close(); }

    bool IsEof() override { return m_file.IsEof(); }
    bool IsOpen() override { return m_file.IsOpen(); }
    uint32_t Read(void* bytes, uint32_t n) override;
    // Reads and seeks back: the position stays.
    uint32_t Peek(void* bytes, uint32_t n) override;
    // Returns how far the position moved.
    uint32_t Skip(uint32_t n) override;
    uint64_t Tell() override;
    uint64_t GetAvailable() override { return GetRemaining(); }
    uint64_t GetSize() override;
    void Rewind() override { m_file.Seek(0, NWFile::kBegin); }
    uint64_t GetRemaining();
    int64_t Seek(int64_t offset, int origin) { return m_file.Seek(offset, origin); }
    NWFile& GetFile() { return m_file; }

private:
    NWFile m_file;
};

class NWFileOutputStream : public NWOutputStream {
public:
    ~NWFileOutputStream() override;
    // Closes any open file and opens the path with the mode ("wb" for the callers).
    bool Open(const char* path, const char* mode);
    void Close() { m_file.Close(); }

    bool IsOpen() override { return m_file.IsOpen(); }
    uint32_t Write(const void* bytes, uint32_t n) override;
    NWFile& GetFile() { return m_file; }

private:
    NWFile m_file;
};

}  // namespace NW
