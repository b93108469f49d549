#pragma once
// NWBuffer seen as a byte stream: the reader consumes its unread bytes, the writer
// appends. The reader never deletes the buffer; the writer does when it owns it.
#include "NWMP/NWInputStream.h"
#include "NWMP/NWOutputStream.h"

namespace NW {

class NWBuffer;

struct NWOwnedBuffer {
    NWBuffer* buffer = nullptr;
};

class NWBufferReader : public NWInputStream {
public:
    explicit NWBufferReader(NWBuffer* buffer);

    bool IsEof() override;
    bool IsOpen() override;
    uint32_t Read(void* bytes, uint32_t n) override;
    uint32_t Peek(void* bytes, uint32_t n) override;
    uint32_t Skip(uint32_t n) override;
    uint64_t Tell() override;
    uint64_t GetAvailable() override;
    uint64_t GetSize() override;
    void Rewind() override;

private:
    NWOwnedBuffer m_holder;
};

class NWBufferWriter : public NWOutputStream {
public:
    NWBufferWriter(NWBuffer* buffer, bool owns);
    ~NWBufferWriter() override;

    bool IsOpen() override;
    uint32_t Write(const void* bytes, uint32_t n) override;

private:
    NWOwnedBuffer m_holder;
    bool m_owns;
};

} // namespace NW
