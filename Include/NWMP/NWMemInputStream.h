#pragma once
// Input stream over a caller's byte array; frees it with free() when it owns it.
#include "NWMP/NWInputStream.h"

namespace NW {

class NWMemInputStream : public NWInputStream {
public:
    NWMemInputStream(const void* data, uint32_t size, bool owns = false);
    ~NWMemInputStream() override;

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
    const uint8_t* m_data;
    uint32_t m_size;
    uint32_t m_pos = 0;
    bool m_owns;
};

} // namespace NW
