/*
 * Reduces a key's bytes to 32 bits, by times-33 or by a table-driven CRC-32. Both first have
 * Measure settle the length, which reaches the caller through the reference.
 */
#include "NWMP/NWHash.h"

#include <array>
#include <cstring>

namespace NW {

namespace {

void Measure(const char* key, int& length)
{
    // Only -1 asks for measuring; a null key then counts as empty.
    if (length == -1)
        length = key != nullptr ? static_cast<int>(std::strlen(key)) : 0;
}

const std::array<uint32_t, 256>& CrcTable()
{
    // Built once, on the first CRC call; initialization of a local static is thread-safe.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

} // namespace

uint32_t nw_hash_times33(const char* key, int& length)
{
    Measure(key, length);
    // "ab" gives 97 * 33 + 98 = 3299; larger values wrap modulo 2^32.
    uint32_t h = 0;
    for (int i = 0; i < length; ++i)
        h = h * 33 + static_cast<uint8_t>(key[i]);
    return h;
}

uint32_t nw_hash_crc32(const char* key, int& length)
{
    Measure(key, length);
    const auto& table = CrcTable();
    uint32_t c = 0xFFFFFFFFu;
    for (int i = 0; i < length; ++i)
        c = table[(c ^ static_cast<uint8_t>(key[i])) & 0xFF] ^ (c >> 8);
    return ~c;
}

uint32_t nw_hash_crc32_alt(const char* key, int& length) { return nw_hash_crc32(key, length); }

NWHashFunc nw_hash_for_kind(int kind)
{
    switch (kind) {
    case 1: return nw_hash_crc32;
    case 2: return nw_hash_crc32_alt;
    default: return nw_hash_times33;
    }
}

} // namespace NW
