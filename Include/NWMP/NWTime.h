#pragma once
// Clocks of the foundation. A time value is an unsigned 64-bit count of 100 ns since
// 1601-01-01 UTC; 0 means "not set".

#include <cstddef>
#include <cstdint>

namespace NW {

// 1970-01-01 as a time value.
constexpr uint64_t NW_UNIX_EPOCH_TIME = 116444736000000000ull;
// nw_time_add: the sum does not fit 64 bits.
constexpr int NW_TIME_OVERFLOW = 41;

// A pair from the monotonic clock; only differences mean something.
struct NWTimeVal {
    uint32_t tv_sec;
    uint32_t tv_usec;
};

// Calendar fields of a UTC time.
struct NWTimeFields {
    int second, minute, hour;
    int day;    // 1-31
    int month;  // 0 = January
    int year;
    int weekday;    // 0 = Sunday
    int yearDay;    // 0 = 1 January
};

// The current UTC time; returns 0.
int nw_time_now(uint64_t* out);
// seconds × 10000000 + nanoseconds / 100 rounded up.
void nw_time_make(uint64_t* out, uint64_t seconds, uint64_t nanoseconds);
// 0, or NW_TIME_OVERFLOW with out unchanged.
int nw_time_add(uint64_t a, uint64_t b, uint64_t* out);
int nw_time_compare(uint64_t a, uint64_t b);
inline bool nw_time_is_zero(uint64_t value) { return value == 0; }
inline void nw_time_clear(uint64_t* value) { *value = 0; }
uint32_t nw_time_to_unix(uint64_t value);

// Microseconds since 1970-01-01 UTC.
int64_t nw_time_epoch_us();
inline int64_t nw_time_us() { return nw_time_epoch_us(); }
// Wall-clock seconds.
int64_t nw_time();

void nw_gettimeofday(NWTimeVal* out);
// Milliseconds of the monotonic clock, as 32 bits.
uint32_t nw_now_ms();

void nw_gmtime(int64_t unixSeconds, NWTimeFields* out);
// "%s, %02d %s %4d %02d:%02d:%02d GMT" with English day and month names; returns the length
// written (the text is cut to the buffer).
int nw_time_format_http(int64_t unixSeconds, char* buffer, size_t size);

}  // namespace NW
