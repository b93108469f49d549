#pragma once
// Hash functions of the string hash table. A length of -1 means a zero-terminated key:
// the function measures it and stores the measured length back.
#include <cstdint>

namespace NW {

using NWHashFunc = uint32_t (*)(const char* key, int& length);

uint32_t nw_hash_times33(const char* key, int& length);
// CRC-32 of IEEE 802.3 (reflected, initial all ones, result complemented).
uint32_t nw_hash_crc32(const char* key, int& length);
// The second CRC-32 kind; one routine serves both.
uint32_t nw_hash_crc32_alt(const char* key, int& length);

// Hash function of a table kind: 1 and 2 CRC-32, every other value times-33.
NWHashFunc nw_hash_for_kind(int kind);

} // namespace NW
