/*
 * Checks the time routines against outside references: the date command for HTTP dates, gmtime_r
 * for calendar fields, and time and sysconf style system values for the rest. Three scales meet
 * here: signed Unix seconds, 64-bit counts of 100-ns ticks, and a monotonic clock in seconds and
 * microseconds. The clock tests allow some slack because their readings are taken one after
 * another.
 */
#include "NWMP/NWTime.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "NWMP/NWSysInfo.h"

using namespace NW;

namespace {

// The reference text of GNU date for the same instant.
std::string DateU(int64_t seconds)
{
    // LC_ALL=C keeps the day and month names English and -u selects UTC, as the HTTP format needs;
    // otherwise the result would depend on the machine's settings.
    std::string command = "LC_ALL=C date -u -d @" + std::to_string(seconds) + " '+%a, %d %b %Y %H:%M:%S GMT'";
    FILE* pipe = popen(command.c_str(), "r");
    // This text can't equal a formatted date, so a failed popen shows up as a failed comparison.
    if (!pipe) return "popen failed";
    char line[128] = {};
    if (!std::fgets(line, sizeof line, pipe)) line[0] = 0;
    pclose(pipe);
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

std::string Http(int64_t seconds)
{
    char text[64];
    nw_time_format_http(seconds, text, sizeof text);
    return text;
}

}  // namespace

TEST(NWTime, HttpDatesEqualThoseOfDate)
{
    // The instants sit on edges: the seconds around 29 February 2000, both ends of 29 February
    // 2024, the 32-bit limit 2147483647 and the second after it, 1 March 2100 in a year without a
    // leap day, times before 1970, and the last second of 9999.
    const int64_t instants[] = {
        0,           1,          59,         86399,       86400,      951782399, 951782400,  951868800,
        978307199,   1000000000, 1234567890, 1709164800,  1709251199, 2147483647, 2147483648, 4102444800,
        4107542400,  -1,         -86400,     -2208988800, 253402300799,
    };
    for (int64_t t : instants) EXPECT_EQ(Http(t), DateU(t)) << t;
}

TEST(NWTime, HttpDateOfZeroIsTheUnixEpoch)
{
    EXPECT_EQ(Http(0), "Thu, 01 Jan 1970 00:00:00 GMT");
}

TEST(NWTime, HttpDateIsCutToTheBuffer)
{
    char text[8];
    // Eight bytes hold seven characters and the terminator. The return value is the length after
    // the cut, not the 29 characters of the full date.
    EXPECT_EQ(nw_time_format_http(0, text, sizeof text), 7);
    EXPECT_STREQ(text, "Thu, 01");
}

TEST(NWTime, GmtimeOfTheLeapDay2000)
{
    NWTimeFields f;
    // 3661 seconds past midnight is 01:01:01.
    nw_gmtime(951782400 + 3661, &f);
    EXPECT_EQ(f.day, 29);
    // Months count from 0, so 1 is February; yearDay does too, so 31 days of January plus 28 give
    // 59.
    EXPECT_EQ(f.month, 1);
    EXPECT_EQ(f.year, 2000);
    EXPECT_EQ(f.weekday, 2);  // a Tuesday
    EXPECT_EQ(f.yearDay, 59);
    EXPECT_EQ(f.hour, 1);
    EXPECT_EQ(f.minute, 1);
    EXPECT_EQ(f.second, 1);
}

TEST(NWTime, GmtimeAgreesWithTheCLibrary)
{
    // The step of 37 days, 1 hour and 7 seconds shifts the date and the time of day together, so
    // the walk from 1900 to 2100 meets varied combinations.
    for (int64_t t = -2208988800; t < 4102444800; t += 86400 * 37 + 3607) {
        time_t c = static_cast<time_t>(t);
        tm ref;
        gmtime_r(&c, &ref);
        NWTimeFields f;
        nw_gmtime(t, &f);
        ASSERT_EQ(f.year, ref.tm_year + 1900) << t;
        ASSERT_EQ(f.month, ref.tm_mon) << t;
        ASSERT_EQ(f.day, ref.tm_mday) << t;
        ASSERT_EQ(f.weekday, ref.tm_wday) << t;
        ASSERT_EQ(f.yearDay, ref.tm_yday) << t;
        ASSERT_EQ(f.hour * 3600 + f.minute * 60 + f.second, ref.tm_hour * 3600 + ref.tm_min * 60 + ref.tm_sec) << t;
    }
}

TEST(NWTime, MakeRoundsNanosecondsUpToWholeTicks)
{
    struct Case {
        // A tick is 100 ns and a started tick counts as whole: 101 ns gives 2. In the last case
        // 999999999 ns round up to 10000000 ticks, a full second on top of the 20000000 from the
        // seconds.
        uint64_t seconds, nanoseconds, expected;
    } cases[] = {{1, 1, 10000001}, {0, 300000, 3000}, {0, 0, 0}, {0, 100, 1}, {0, 101, 2}, {2, 999999999, 30000000}};
    for (const Case& c : cases) {
        uint64_t out = 0;
        nw_time_make(&out, c.seconds, c.nanoseconds);
        EXPECT_EQ(out, c.expected) << c.seconds << "s " << c.nanoseconds << "ns";
    }
}

TEST(NWTime, AddReportsOverflowAndLeavesTheResult)
{
    uint64_t out = 7;
    // The sum would wrap round to 0; the 7 put in out beforehand shows that a refused addition
    // writes nothing.
    EXPECT_EQ(nw_time_add(UINT64_MAX - 1, 2, &out), NW_TIME_OVERFLOW);
    EXPECT_EQ(out, 7u);
    EXPECT_EQ(nw_time_add(UINT64_MAX - 1, 1, &out), 0);
    EXPECT_EQ(out, UINT64_MAX);
}

TEST(NWTime, CompareAndZero)
{
    EXPECT_EQ(nw_time_compare(1, 2), -1);
    EXPECT_EQ(nw_time_compare(2, 2), 0);
    EXPECT_EQ(nw_time_compare(3, 2), 1);
    uint64_t v = 5;
    EXPECT_FALSE(nw_time_is_zero(v));
    nw_time_clear(&v);
    EXPECT_TRUE(nw_time_is_zero(v));
}

TEST(NWTime, NowAgreesWithTheWallClock)
{
    uint64_t now = 0;
    EXPECT_EQ(nw_time_now(&now), 0);
    int64_t wall = nw_time();
    EXPECT_LE(std::llabs(int64_t(nw_time_to_unix(now)) - wall), 2);
    EXPECT_LE(std::llabs(nw_time_epoch_us() / 1000000 - wall), 2);
    // Ticks count from an earlier epoch than Unix time, and this constant is the distance between
    // the two.
    EXPECT_EQ(nw_time_to_unix(NW_UNIX_EPOCH_TIME), 0u);
}

TEST(NWTime, MonotonicClockDoesNotGoBack)
{
    NWTimeVal a, b;
    nw_gettimeofday(&a);
    uint32_t ms = nw_now_ms();
    nw_gettimeofday(&b);
    EXPECT_LE(uint64_t(a.tv_sec) * 1000000 + a.tv_usec, uint64_t(b.tv_sec) * 1000000 + b.tv_usec);
    EXPECT_LT(a.tv_usec, 1000000u);
    // Holds only if nw_now_ms and nw_gettimeofday count from the same origin.
    EXPECT_LE(ms - (a.tv_sec * 1000u + a.tv_usec / 1000), 1000u);
}

TEST(NWSysInfo, ProcessorCountAndKernelVersion)
{
    EXPECT_EQ(nw_processor_count(), static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_GE(nw_os_major_version(), 2);
}
