/*
 * Converts between the system clocks and the foundation's time values, and splits Unix seconds
 * into calendar fields with its own integer arithmetic. Time values come from the real-time clock,
 * which can jump when it is set; the second and microsecond pair and the millisecond count come
 * from the monotonic clock and suit intervals only. The HTTP date text is built from the calendar
 * fields.
 */
#include "NWMP/NWTime.h"

#include <time.h>

#include <cstdio>

namespace NW {

int nw_time_now(uint64_t* out)
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    *out = NW_UNIX_EPOCH_TIME + uint64_t(now.tv_sec) * 10000000 + uint64_t(now.tv_nsec) / 100;
    return 0;
}

// Adding 99 before the division rounds up, so a short non-zero span never becomes 0: 1 ns gives 1
// unit, 100 ns gives 1 and 101 ns gives 2.
void nw_time_make(uint64_t* out, uint64_t seconds, uint64_t nanoseconds)
{
    *out = seconds * 10000000 + (nanoseconds + 99) / 100;
}

int nw_time_add(uint64_t a, uint64_t b, uint64_t* out)
{
    uint64_t sum;
    if (__builtin_add_overflow(a, b, &sum)) return NW_TIME_OVERFLOW;
    *out = sum;
    return 0;
}

int nw_time_compare(uint64_t a, uint64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

uint32_t nw_time_to_unix(uint64_t value)
{
    return static_cast<uint32_t>((value - NW_UNIX_EPOCH_TIME) / 10000000);
}

int64_t nw_time_epoch_us()
{
    uint64_t now;
    nw_time_now(&now);
    return static_cast<int64_t>(now / 10) - 11644473600000000ll;
}

int64_t nw_time() { return static_cast<int64_t>(::time(nullptr)); }

void nw_gettimeofday(NWTimeVal* out)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    out->tv_sec = static_cast<uint32_t>(now.tv_sec);
    out->tv_usec = static_cast<uint32_t>(now.tv_nsec / 1000);
}

uint32_t nw_now_ms()
{
    NWTimeVal now;
    nw_gettimeofday(&now);
    // Wraps modulo 2^32, about every 49.7 days; an unsigned difference of two readings stays right
    // across one wrap.
    return now.tv_sec * 1000u + now.tv_usec / 1000;
}

void nw_gmtime(int64_t unixSeconds, NWTimeFields* out)
{
    int64_t days = unixSeconds / 86400;
    int64_t rest = unixSeconds % 86400;
    // Division truncates toward zero, so times before 1970 are moved to the previous day: -1 gives
    // day -1 and second 86399, which is 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    out->hour = static_cast<int>(rest / 3600);
    out->minute = static_cast<int>(rest % 3600 / 60);
    out->second = static_cast<int>(rest % 60);
    out->weekday = static_cast<int>(((days + 4) % 7 + 7) % 7);

    // Civil date from the day count, over 400-year eras that start on 1 March.
    int64_t z = days + 719468;
    // Subtracting 146096 first makes the division round down for negative day counts.
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March here, so the leap day falls at the end of the year. For day 0 of
    // 1970, doy is 306, mp is 10, and the result is 1 January with the year raised by one.
    int64_t mp = (5 * doy + 2) / 153;
    int64_t day = doy - (153 * mp + 2) / 5 + 1;
    int64_t month = mp < 10 ? mp + 3 : mp - 9;  // 1-12
    int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    out->day = static_cast<int>(day);
    out->month = static_cast<int>(month - 1);
    out->year = static_cast<int>(year);

    static const int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    out->yearDay = kDaysBefore[month - 1] + static_cast<int>(day) - 1 + (leap && month > 2 ? 1 : 0);
}

int nw_time_format_http(int64_t unixSeconds, char* buffer, size_t size)
{
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    NWTimeFields t;
    nw_gmtime(unixSeconds, &t);
    int n = std::snprintf(buffer, size, "%s, %02d %s %4d %02d:%02d:%02d GMT", kDays[t.weekday], t.day,
                          kMonths[t.month], t.year, t.hour, t.minute, t.second);
    if (n < 0) return 0;
    // snprintf reports the length the full text would need, so a cut text is reported as size - 1.
    return size == 0 ? 0 : (static_cast<size_t>(n) < size ? n : static_cast<int>(size - 1));
}

}  // namespace NW
