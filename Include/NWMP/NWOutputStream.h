#pragma once
// Abstract byte output stream of the server foundation. Concrete streams provide
// IsOpen and Write; every typed write lives here on top of Write.
#include <cstdint>

namespace NW {

class NWInputStream;
class NWString;
class NWPString;

class NWOutputStream {
public:
    NWOutputStream() = default;
    NWOutputStream(const NWOutputStream&) = delete;
    NWOutputStream& operator=(const NWOutputStream&) = delete;
    virtual ~NWOutputStream();

    virtual bool IsOpen() = 0;
    virtual uint32_t Write(const void* bytes, uint32_t n) = 0;

    // Every operation returns the bytes written; a short count means the stream ran dry.
    virtual uint32_t WriteRepeated(const void* bytes, uint32_t n, uint32_t times);
    virtual uint32_t CopyFrom(NWInputStream& input, uint32_t n);
    virtual uint32_t WriteByte(uint8_t value);
    virtual uint32_t WriteUInt16(uint16_t value);
    virtual uint32_t WriteUInt16LE(uint16_t value);
    virtual uint32_t WriteUInt24(uint32_t value);
    virtual uint32_t WriteUInt24LE(uint32_t value);
    virtual uint32_t WriteUInt32(uint32_t value);
    virtual uint32_t WriteUInt32LE(uint32_t value);
    virtual uint32_t WriteUInt64(uint64_t value);
    virtual uint32_t WriteUInt64LE(uint64_t value);
    virtual uint32_t WriteFloat(float value);
    virtual uint32_t WriteDouble(double value);
    virtual uint32_t WriteVarUInt64(uint64_t value);
    virtual uint32_t WriteVarUInt32(uint32_t value);
    virtual uint32_t WritePString(const NWPString& text);
    virtual uint32_t WriteString(const NWString& text);
    virtual uint32_t WriteCString(const char* text);
    virtual uint32_t WritePStringZ(const NWPString& text);
    virtual uint32_t WriteStringZ(const NWString& text);
    virtual uint32_t WriteCStringZ(const char* text);
    virtual uint32_t WriteZeros(uint32_t n);

    // Owner data (the AMF code keeps its context here); the stream never uses it.
    void SetContext(void* context) { m_context = context; }
    void* GetContext() const { return m_context; }

private:
    uint32_t WriteBigEndian(uint64_t value, unsigned width);
    uint32_t WriteLittleEndian(uint64_t value, unsigned width);

    void* m_context = nullptr;
};

} // namespace NW
