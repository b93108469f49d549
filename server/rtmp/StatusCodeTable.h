#pragma once
// Status codes of "onStatus" and connect replies, in their fixed order; outgoing connections
// also use the table to recognise the status messages they receive.
#include <cstdint>

namespace RTMP {

struct StatusCodeTable {
    static constexpr uint32_t kCount = 68;
    static const char* const kCodes[kCount];
    // Null beyond the table.
    static const char* CodeAt(uint32_t index) { return index < kCount ? kCodes[index] : nullptr; }
    // The index of a code text; -1 when it is none of them.
    static int IndexOf(const char* code);
};

} // namespace RTMP
