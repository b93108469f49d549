/*
 * Builds the typed writes on the single virtual Write: numbers are laid out in a small local
 * buffer, texts are passed on with their length. Shifts pick the bytes, so the output does not
 * depend on the byte order of the host. Plain fixed-width numbers go out big-endian and the LE
 * ones little-endian, while the variable-length form puts its lowest seven bits first. Nothing is
 * held back between calls.
 */
#include "NWMP/NWOutputStream.h"

#include "NWMP/NWInputStream.h"
#include "NWMP/NWPString.h"
#include "NWMP/NWString.h"

#include <cstring>

namespace NW {

NWOutputStream::~NWOutputStream() = default;

// Takes bytes from the top down: 0x010203 with width 3 gives 01 02 03. The width must not exceed
// the 8-byte buffer.
uint32_t NWOutputStream::WriteBigEndian(uint64_t value, unsigned width)
{
    uint8_t b[8];
    for (unsigned i = 0; i < width; ++i)
        b[i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
    return Write(b, width);
}

uint32_t NWOutputStream::WriteLittleEndian(uint64_t value, unsigned width)
{
    uint8_t b[8];
    for (unsigned i = 0; i < width; ++i)
        b[i] = static_cast<uint8_t>(value >> (8 * i));
    return Write(b, width);
}

uint32_t NWOutputStream::WriteRepeated(const void* bytes, uint32_t n, uint32_t times)
{
    uint32_t total = 0;
    for (uint32_t i = 0; i < times; ++i)
        total += Write(bytes, n);
    return total;
}

uint32_t NWOutputStream::CopyFrom(NWInputStream& input, uint32_t n)
{
    uint8_t work[1024];
    uint32_t total = 0;
    while (total < n) {
        // The last request is cut to what is left: with full reads and writes, 2500 bytes go as
        // 1024, 1024 and 452.
        uint32_t want = n - total < sizeof(work) ? n - total : uint32_t(sizeof(work));
        uint32_t got = input.Read(work, want);
        if (got == 0)
            break;
        total += Write(work, got);
    }
    return total;
}

uint32_t NWOutputStream::WriteByte(uint8_t v) { return Write(&v, 1); }
uint32_t NWOutputStream::WriteUInt16(uint16_t v) { return WriteBigEndian(v, 2); }
uint32_t NWOutputStream::WriteUInt16LE(uint16_t v) { return WriteLittleEndian(v, 2); }
// Bits above the low 24 are dropped: 0x12345678 goes out as 34 56 78.
uint32_t NWOutputStream::WriteUInt24(uint32_t v) { return WriteBigEndian(v & 0xFFFFFF, 3); }
uint32_t NWOutputStream::WriteUInt24LE(uint32_t v) { return WriteLittleEndian(v & 0xFFFFFF, 3); }
uint32_t NWOutputStream::WriteUInt32(uint32_t v) { return WriteBigEndian(v, 4); }
uint32_t NWOutputStream::WriteUInt32LE(uint32_t v) { return WriteLittleEndian(v, 4); }
uint32_t NWOutputStream::WriteUInt64(uint64_t v) { return WriteBigEndian(v, 8); }
uint32_t NWOutputStream::WriteUInt64LE(uint64_t v) { return WriteLittleEndian(v, 8); }

uint32_t NWOutputStream::WriteFloat(float v)
{
    uint32_t bits;
    // Copies the bit pattern rather than converting the number: 1.0f goes out as 3F 80 00 00.
    std::memcpy(&bits, &v, sizeof(bits));
    return WriteBigEndian(bits, 4);
}

uint32_t NWOutputStream::WriteDouble(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    return WriteBigEndian(bits, 8);
}

uint32_t NWOutputStream::WriteVarUInt64(uint64_t v)
{
    // At seven bits per byte, 64 bits need at most 10 bytes.
    uint8_t b[10];
    unsigned n = 0;
    // The top bit is set while more groups follow: 300 gives AC 02. The body runs at least once,
    // so 0 still takes one byte.
    do {
        uint8_t group = v & 0x7F;
        v >>= 7;
        b[n++] = static_cast<uint8_t>(v != 0 ? group | 0x80 : group);
    } while (v != 0);
    return Write(b, n);
}

uint32_t NWOutputStream::WriteVarUInt32(uint32_t v) { return WriteVarUInt64(v); }

uint32_t NWOutputStream::WritePString(const NWPString& t)
{
    return Write(t.c_str(), static_cast<uint32_t>(t.GetLength()));
}

uint32_t NWOutputStream::WriteString(const NWString& t)
{
    return Write(t.c_str(), static_cast<uint32_t>(t.GetLength()));
}

uint32_t NWOutputStream::WriteCString(const char* t)
{
    return Write(t, static_cast<uint32_t>(std::strlen(t)));
}

uint32_t NWOutputStream::WritePStringZ(const NWPString& t) { return WritePString(t) + WriteByte(0); }
uint32_t NWOutputStream::WriteStringZ(const NWString& t) { return WriteString(t) + WriteByte(0); }
uint32_t NWOutputStream::WriteCStringZ(const char* t) { return WriteCString(t) + WriteByte(0); }

uint32_t NWOutputStream::WriteZeros(uint32_t n)
{
    uint32_t written = 0;
    // Stops at the first byte the stream does not take, so the result is the number of zeros
    // written.
    while (written < n && WriteByte(0) == 1)
        ++written;
    return written;
}

} // namespace NW
