#pragma once
// Disk files with a kept last-error text: operations never throw, they return -1 and describe
// the failure. Offsets are 64-bit (recordings pass 2 GiB).

#include <cstdint>

#include "NWMP/NWString.h"

namespace NW {

class NWFileBase {
public:
    virtual ~NWFileBase();
    virtual int Open(const char* path, const char* mode) = 0;
    virtual int OpenW(const char16_t* path, const char16_t* mode) = 0;
    virtual int64_t Read(void* buffer, uint32_t count) = 0;
    virtual int64_t Write(const void* buffer, uint32_t count) = 0;
    virtual int64_t Seek(int64_t distance, int origin) = 0;
    virtual int64_t Tell() = 0;
    virtual int Flush() = 0;
    virtual void Close() = 0;
    virtual int Delete() = 0;
    virtual bool IsOpen() = 0;
    virtual bool IsEof() = 0;
};

class NWFile : public NWFileBase {
public:
    enum Origin { kBegin = 0, kCurrent = 1, kEnd = 2 };

    NWFile();
    ~NWFile() override;
    NWFile(const NWFile&) = delete;
    NWFile& operator=(const NWFile&) = delete;

    // Mode letters as in C: with "+" read-write open-or-create (a leading "w" truncates);
    // without, a leading "w" writes only (create or truncate), anything else reads an existing file.
    int Open(const char* path, const char* mode) override;
    int OpenW(const char16_t* path, const char16_t* mode) override;
    int64_t Read(void* buffer, uint32_t count) override;
    int64_t Write(const void* buffer, uint32_t count) override;
    // Returns the new position.
    int64_t Seek(int64_t distance, int origin) override;
    int64_t Tell() override;
    int Flush() override;
    void Close() override;
    int Delete() override;
    bool IsOpen() override { return m_fd >= 0; }
    bool IsEof() override;
    int64_t GetSize() const { return m_size; }
    const char* GetLastErrorText() const { return m_lastError.c_str(); }
    const char* GetPath() const { return m_path.c_str(); }

private:
    // Stores the text with the Windows number of errno; returns -1.
    int Fail(const char* format);

    NWString m_path;
    NWString m_lastError;
    uint32_t m_openFlags = 0;
    int64_t m_sizeAtOpen = 0;
    int64_t m_size = 0;
    int m_fd = -1;
};

}  // namespace NW
