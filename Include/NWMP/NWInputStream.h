#pragma once
// Abstract byte input stream of the server foundation. Concrete streams provide the
// raw operations; every typed read lives here on top of Read and Peek.
#include <cstdint>

namespace NW {

class NWString;
class NWPString;

class NWInputStream {
public:
    NWInputStream() = default;
    NWInputStream(const NWInputStream&) = delete;
    NWInputStream& operator=(const NWInputStream&) = delete;
    virtual ~NWInputStream();

    virtual bool IsEof() = 0;
    virtual bool IsOpen() = 0;
    virtual uint32_t Read(void* bytes, uint32_t n) = 0;
    virtual uint32_t Peek(void* bytes, uint32_t n) = 0;
    virtual uint32_t Skip(uint32_t n) = 0;
    virtual uint64_t Tell() = 0;
    virtual uint64_t GetAvailable() = 0;
    virtual uint64_t GetSize() = 0;
    virtual void Rewind() = 0;

    // Typed reads return the byte count transferred; a short count leaves the value
    // unchanged (ReadUInt24 excepted: it zero-fills and keeps the bytes it got).
    virtual uint32_t ReadByte(uint8_t& value);
    virtual uint32_t ReadUInt16(uint16_t& value);
    virtual uint32_t ReadUInt16LE(uint16_t& value);
    virtual uint32_t ReadUInt24(uint32_t& value);
    virtual uint32_t ReadUInt32(uint32_t& value);
    virtual uint32_t ReadUInt32LE(uint32_t& value);
    virtual uint32_t ReadUInt64(uint64_t& value);
    virtual uint32_t ReadFloat(float& value);
    virtual uint32_t ReadDouble(double& value);
    virtual uint32_t ReadVarUInt64(uint64_t& value);
    virtual uint32_t ReadVarUInt32(uint32_t& value);
    virtual uint32_t ReadPString(NWPString& text, uint32_t n);
    virtual uint32_t ReadString(NWString& text, uint32_t n);

    virtual uint32_t PeekByte(uint8_t& value);
    virtual uint32_t PeekUInt16(uint16_t& value);
    virtual uint32_t PeekUInt16LE(uint16_t& value);
    virtual uint32_t PeekUInt24(uint32_t& value);
    virtual uint32_t PeekUInt32(uint32_t& value);
    virtual uint32_t PeekUInt32LE(uint32_t& value);
    virtual uint32_t PeekUInt64(uint64_t& value);
    virtual uint32_t PeekFloat(float& value);
    virtual uint32_t PeekDouble(double& value);
    virtual uint32_t PeekVarUInt64(uint64_t& value);
    virtual uint32_t PeekVarUInt32(uint32_t& value);
    virtual uint32_t PeekPString(NWPString& text, uint32_t n);
    virtual uint32_t PeekString(NWString& text, uint32_t n);

    // Owner data (the AMF code keeps its context here); the stream never uses it.
    void SetContext(void* context) { m_context = context; }
    void* GetContext() const { return m_context; }

private:
    using Transfer = uint32_t (NWInputStream::*)(void*, uint32_t);
    template <typename T> uint32_t TakeBigEndian(Transfer how, T& value);
    template <typename T> uint32_t TakeLittleEndian(Transfer how, T& value);
    uint32_t TakeUInt24(Transfer how, uint32_t& value);
    uint32_t TakeFloat(Transfer how, float& value);
    uint32_t TakeDouble(Transfer how, double& value);
    uint32_t TakePString(Transfer how, NWPString& text, uint32_t n);
    uint32_t TakeString(Transfer how, NWString& text, uint32_t n);
    uint32_t ReadVarBits(uint64_t& value, unsigned shiftMask);
    uint32_t PeekVarBits(uint64_t& value, unsigned shiftMask);

    void* m_context = nullptr;
};

} // namespace NW
