#pragma once
// Small utilities of the server programs: a millisecond stopwatch, byte order, the Internet
// checksum, the OEM text form and the allocation entry points that take a call site.

#include <cstddef>
#include <cstdint>

namespace NW {

class NWPString;

class NWStopwatch {
public:
    NWStopwatch();
    // Sets the start to now and returns it (milliseconds of nw_now_ms).
    uint32_t Restart();
    // Milliseconds since the start.
    uint32_t GetElapsed() const;

private:
    uint32_t m_start;
};

inline uint16_t nw_bswap16(uint16_t v) { return uint16_t(v >> 8 | v << 8); }
inline uint32_t nw_bswap32(uint32_t v) { return __builtin_bswap32(v); }
inline uint64_t nw_bswap64(uint64_t v) { return __builtin_bswap64(v); }
uint16_t nw_ntohs(uint16_t v);
uint32_t nw_ntohl(uint32_t v);
// The 4 or 8 bytes in network order as the number they hold.
float nw_float_from_be(const uint8_t bytes[4]);
double nw_double_from_be(const uint8_t bytes[8]);

// Big-endian 16-bit words summed in 32 bits (an odd last byte as the low byte), the carries
// folded twice, and the ones' complement.
uint16_t nw_inet_checksum(const uint8_t* bytes, size_t length);

// The OEM code page is UTF-8 here: the text goes into the pool string unchanged; null gives null.
const char* nw_utf8_to_oem(const char* text, NWPString* out);

// The call site is ignored.
void* nw_malloc(size_t size, const char* file, int line);
void* nw_realloc(void* block, size_t size, const char* file, int line);

}  // namespace NW
