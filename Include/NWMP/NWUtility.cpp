/*
 * Small helpers for elapsed time, big-endian numbers, checksums, text copies and allocation. They
 * keep no shared state; the stopwatch holds only its own start reading from the millisecond clock.
 */
#include "NWMP/NWUtility.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>

#include "NWMP/NWPString.h"
#include "NWMP/NWTime.h"

namespace NW {

NWStopwatch::NWStopwatch() : m_start(nw_now_ms()) {}

uint32_t NWStopwatch::Restart()
{
    m_start = nw_now_ms();
    return m_start;
}

// Unsigned subtraction survives a wrap of the clock: from 4294967000 to 200 gives 496. Intervals
// must stay below about 49.7 days.
uint32_t NWStopwatch::GetElapsed() const { return nw_now_ms() - m_start; }

uint16_t nw_ntohs(uint16_t v) { return ntohs(v); }

uint32_t nw_ntohl(uint32_t v) { return ntohl(v); }

float nw_float_from_be(const uint8_t bytes[4])
{
    uint32_t bits = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    float value;
    // Copying the bits avoids reading an integer through a float pointer; bytes 3F 80 00 00 give
    // 1.0.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double nw_double_from_be(const uint8_t bytes[8])
{
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | bytes[i];
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint16_t nw_inet_checksum(const uint8_t* bytes, size_t length)
{
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 1 < length; i += 2) sum += uint32_t(bytes[i]) << 8 | bytes[i + 1];
    if (i < length) sum += bytes[i];
    sum = (sum >> 16) + (sum & 0xFFFF);
    // The first fold can carry again: 0x1FFFF becomes 0x10000, and this one makes it 1.
    sum = (sum >> 16) + (sum & 0xFFFF);
    return uint16_t(~sum);
}

// The text is copied without conversion. The returned pointer belongs to out; null input returns
// null and leaves out untouched.
const char* nw_utf8_to_oem(const char* text, NWPString* out)
{
    if (text == nullptr) return nullptr;
    out->Assign(text);
    return out->c_str();
}

void* nw_malloc(size_t size, const char*, int) { return std::malloc(size); }

void* nw_realloc(void* block, size_t size, const char*, int) { return std::realloc(block, size); }

}  // namespace NW
