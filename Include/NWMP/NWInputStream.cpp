/*
 * Decodes integers in both byte orders, 24-bit integers, floats, base-128 numbers and text from
 * the raw bytes a concrete stream delivers. The Take helpers hold the decoding once and receive
 * the transfer as a pointer to a member; a call through it still dispatches virtually, so the
 * derived stream's Read or Peek supplies the bytes. The fixed-size and text entry points of the
 * two families therefore differ only in the pointer they pass. A base-128 number has no length
 * known beforehand, so reading takes it byte by byte while peeking scans a growing prefix.
 */
#include "NWMP/NWInputStream.h"

#include "NWMP/NWPString.h"
#include "NWMP/NWString.h"

#include <cstring>
#include <vector>

namespace NW {

NWInputStream::~NWInputStream() = default;

// The first byte ends up highest: 0x12 0x34 gives 0x12, then 0x1200 | 0x34 = 0x1234. Working with
// shifts makes the result independent of the host's byte order, and the cast brings the promoted
// int back to the narrow types.
template <typename T>
uint32_t NWInputStream::TakeBigEndian(Transfer how, T& value)
{
    uint8_t b[sizeof(T)];
    uint32_t got = (this->*how)(b, sizeof(T));
    if (got == sizeof(T)) {
        T v = 0;
        for (unsigned i = 0; i < sizeof(T); ++i)
            v = static_cast<T>((v << 8) | b[i]);
        value = v;
    }
    return got;
}

template <typename T>
uint32_t NWInputStream::TakeLittleEndian(Transfer how, T& value)
{
    uint8_t b[sizeof(T)];
    uint32_t got = (this->*how)(b, sizeof(T));
    if (got == sizeof(T)) {
        T v = 0;
        // The test comes before the decrement, so the body sees sizeof(T) - 1 down to 0 although
        // the counter is unsigned. Bytes 0x34 0x12 give 0x1234.
        for (unsigned i = sizeof(T); i-- > 0;)
            v = static_cast<T>((v << 8) | b[i]);
        value = v;
    }
    return got;
}

uint32_t NWInputStream::TakeUInt24(Transfer how, uint32_t& value)
{
    // A short read keeps the bytes it got in the upper positions and zeros below.
    uint8_t b[3] = {0, 0, 0};
    value = 0;
    uint32_t got = (this->*how)(b, 3);
    // If only 0xAB arrives the value is 0xAB0000, and the returned count of 1 is what tells the
    // caller.
    value = (uint32_t(b[0]) << 16) | (uint32_t(b[1]) << 8) | b[2];
    return got;
}

uint32_t NWInputStream::TakeFloat(Transfer how, float& value)
{
    uint32_t bits = 0;
    uint32_t got = TakeBigEndian(how, bits);
    // The bit pattern is copied, since a cast would convert the integer's numeric value instead:
    // bytes 3F 80 00 00 become 1.0.
    if (got == sizeof(bits))
        std::memcpy(&value, &bits, sizeof(value));
    return got;
}

uint32_t NWInputStream::TakeDouble(Transfer how, double& value)
{
    uint64_t bits = 0;
    uint32_t got = TakeBigEndian(how, bits);
    if (got == sizeof(bits))
        std::memcpy(&value, &bits, sizeof(value));
    return got;
}

uint32_t NWInputStream::TakePString(Transfer how, NWPString& text, uint32_t n)
{
    text.Empty();
    char* area = text.GetAppendBuffer(static_cast<int>(n));
    if (area == nullptr)
        return 0;
    std::memset(area, 0, n);
    uint32_t got = (this->*how)(area, n);
    // Passes n rather than got, so after a short transfer the zeros written above stand for the
    // bytes that did not come.
    text.ReleaseAppendBuffer(static_cast<int>(n));
    return got;
}

uint32_t NWInputStream::TakeString(Transfer how, NWString& text, uint32_t n)
{
    text.Empty();
    char* area = text.GetBuffer(static_cast<int>(n));
    if (area == nullptr)
        return 0;
    // Clears one byte more than is transferred, so a zero follows the data even when all n bytes
    // arrive; ReleaseBuffer is given no length.
    std::memset(area, 0, n + 1);
    uint32_t got = (this->*how)(area, n);
    text.ReleaseBuffer();
    return got;
}

namespace {

// Adds one base-128 group. The 32-bit form takes its shift modulo 32; in the 64-bit
// form groups beyond bit 63 fall off.
void AddGroup(uint64_t& value, uint8_t byte, unsigned index, unsigned shiftMask)
{
    uint64_t group = byte & 0x7F;
    if (shiftMask == 31) {
        // Group 5 would need a shift of 35, which becomes 3, so its bits are added onto lower ones
        // and the sum wraps modulo 2^32.
        uint32_t v = static_cast<uint32_t>(value) + (static_cast<uint32_t>(group) << ((7 * index) & 31));
        value = v;
    } else if (7ull * index < 64) {
        // Group 9 is shifted by 63 and keeps only its lowest bit. The test above stops group 10,
        // as shifting by 64 or more is undefined.
        value += group << (7 * index);
    }
}

} // namespace

// Groups come lowest first: 0xAC 0x02 gives 0x2C + (2 << 7) = 300 with 2 bytes used. If the stream
// ends early, value holds the sum of the groups read so far.
uint32_t NWInputStream::ReadVarBits(uint64_t& value, unsigned shiftMask)
{
    value = 0;
    uint32_t used = 0;
    for (unsigned index = 0;; ++index) {
        uint8_t byte = 0; // a dry stream leaves 0 here, which ends the number
        used += Read(&byte, 1);
        AddGroup(value, byte, index, shiftMask);
        if ((byte & 0x80) == 0)
            return used;
    }
}

uint32_t NWInputStream::PeekVarBits(uint64_t& value, unsigned shiftMask)
{
    // Peeks a growing prefix until it holds the final group.
    std::vector<uint8_t> prefix(16);
    for (;;) {
        uint32_t got = Peek(prefix.data(), static_cast<uint32_t>(prefix.size()));
        for (uint32_t i = 0; i < got; ++i) {
            if ((prefix[i] & 0x80) == 0) {
                uint64_t v = 0;
                for (uint32_t k = 0; k <= i; ++k)
                    AddGroup(v, prefix[k], k, shiftMask);
                value = v;
                return i + 1;
            }
        }
        // A short peek without a final group means the number is incomplete: 0 is returned and
        // value stays as it was.
        if (got < prefix.size())
            return 0;
        // Peek starts at the same position each time, so the next round fetches the whole prefix
        // again at double the length.
        prefix.resize(prefix.size() * 2);
    }
}

uint32_t NWInputStream::ReadByte(uint8_t& v) { return TakeBigEndian(&NWInputStream::Read, v); }
uint32_t NWInputStream::ReadUInt16(uint16_t& v) { return TakeBigEndian(&NWInputStream::Read, v); }
uint32_t NWInputStream::ReadUInt16LE(uint16_t& v) { return TakeLittleEndian(&NWInputStream::Read, v); }
uint32_t NWInputStream::ReadUInt24(uint32_t& v) { return TakeUInt24(&NWInputStream::Read, v); }
uint32_t NWInputStream::ReadUInt32(uint32_t& v) { return TakeBigEndian(&NWInputStream::Read, v); }
uint32_t NWInputStream::ReadUInt32LE(uint32_t& v) { return TakeLittleEndian(&NWInputStream::Read, v); }
uint32_t NWInputStream::ReadUInt64(uint64_t& v) { return TakeBigEndian(&NWInputStream::Read, v); }
uint32_t NWInputStream::ReadFloat(float& v) { return TakeFloat(&NWInputStream::Read, v); }
uint32_t NWInputStream::ReadDouble(double& v) { return TakeDouble(&NWInputStream::Read, v); }
// A mask other than 31 selects the 64-bit form in AddGroup.
uint32_t NWInputStream::ReadVarUInt64(uint64_t& v) { return ReadVarBits(v, 63); }
uint32_t NWInputStream::ReadPString(NWPString& t, uint32_t n) { return TakePString(&NWInputStream::Read, t, n); }
uint32_t NWInputStream::ReadString(NWString& t, uint32_t n) { return TakeString(&NWInputStream::Read, t, n); }

uint32_t NWInputStream::ReadVarUInt32(uint32_t& v)
{
    uint64_t wide = 0;
    uint32_t used = ReadVarBits(wide, 31);
    // Stored even if nothing was read; v is then 0, unlike in PeekVarUInt32, which keeps the old
    // value.
    v = static_cast<uint32_t>(wide);
    return used;
}

uint32_t NWInputStream::PeekByte(uint8_t& v) { return TakeBigEndian(&NWInputStream::Peek, v); }
uint32_t NWInputStream::PeekUInt16(uint16_t& v) { return TakeBigEndian(&NWInputStream::Peek, v); }
uint32_t NWInputStream::PeekUInt16LE(uint16_t& v) { return TakeLittleEndian(&NWInputStream::Peek, v); }
uint32_t NWInputStream::PeekUInt24(uint32_t& v) { return TakeUInt24(&NWInputStream::Peek, v); }
uint32_t NWInputStream::PeekUInt32(uint32_t& v) { return TakeBigEndian(&NWInputStream::Peek, v); }
uint32_t NWInputStream::PeekUInt32LE(uint32_t& v) { return TakeLittleEndian(&NWInputStream::Peek, v); }
uint32_t NWInputStream::PeekUInt64(uint64_t& v) { return TakeBigEndian(&NWInputStream::Peek, v); }
uint32_t NWInputStream::PeekFloat(float& v) { return TakeFloat(&NWInputStream::Peek, v); }
uint32_t NWInputStream::PeekDouble(double& v) { return TakeDouble(&NWInputStream::Peek, v); }
uint32_t NWInputStream::PeekVarUInt64(uint64_t& v) { return PeekVarBits(v, 63); }
uint32_t NWInputStream::PeekPString(NWPString& t, uint32_t n) { return TakePString(&NWInputStream::Peek, t, n); }
uint32_t NWInputStream::PeekString(NWString& t, uint32_t n) { return TakeString(&NWInputStream::Peek, t, n); }

uint32_t NWInputStream::PeekVarUInt32(uint32_t& v)
{
    uint64_t wide = 0;
    uint32_t used = PeekVarBits(wide, 31);
    if (used != 0)
        v = static_cast<uint32_t>(wide);
    return used;
}

} // namespace NW
