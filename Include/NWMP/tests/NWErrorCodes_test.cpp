// The NW codes, the system-code table and the error texts.

#include "NWMP/NWErrorCodes.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace NW {
namespace {

// Several system codes share one NW code, so the mapping cannot be turned back: 1, 13 and 10013
// each give 6. Code 0 gives 34, the same as 997, not 0.
TEST(NWErrorCodesTest, SystemCodesMapThroughTheTable)
{
    struct Case {
        uint32_t system;
        int nw;
    } const cases[] = {
        {995, 54}, {121, 2}, {0, 34}, {997, 34}, {1, 6}, {13, 6}, {10013, 6}, {2, 38}, {5, 26}, {9, 30},
        {10022, 30}, {12, 1}, {17, 39}, {24, 50}, {10024, 50}, {10051, 8}, {1223, 20}, {1225, 12},
        {10061, 12}, {10057, 40}, {1232, 9}, {10065, 9}, {10049, 4}, {10055, 13}, {10054, 54}, {10053, 54},
    };
    // The streamed code names the failing row, and EXPECT lets the rows after it run.
    for (const Case& c : cases) EXPECT_EQ(nw_map_os_error(c.system, __FILE__, __LINE__), c.nw) << c.system;
}

TEST(NWErrorCodesTest, ErrnoValuesMeanWhatTheirWindowsCounterpartsMean)
{
    // EPIPE, ECONNRESET and ECONNABORTED must land on 54, as 10054 and 10053 do in the table
    // above. EIO gives 34, the value 0 has there.
    struct Case {
        int err;
        int nw;
    } const cases[] = {
        {ECONNREFUSED, 12}, {ECONNRESET, 54}, {EPIPE, 54}, {ECONNABORTED, 54}, {ENOENT, 38}, {EACCES, 6},
        {EMFILE, 50}, {ENFILE, 50}, {ENOBUFS, 13}, {ENOMEM, 1}, {ETIMEDOUT, 2}, {EADDRINUSE, 34},
        {EADDRNOTAVAIL, 4}, {ENETUNREACH, 8}, {EHOSTUNREACH, 9}, {ENOTCONN, 40}, {EEXIST, 39}, {EIO, 34},
    };
    for (const Case& c : cases) EXPECT_EQ(nw_map_errno(c.err, __FILE__, __LINE__), c.nw) << c.err;
}

TEST(NWErrorCodesTest, TextsOfSystemCodes)
{
    char text[128];
    nw_format_os_error(10054, text, sizeof text);
    EXPECT_STREQ(text, "Connection reset by peer");
    nw_format_os_error(10100, text, sizeof text);
    EXPECT_STREQ(text, "Unknown error: 10100");
    nw_format_os_error(2, text, sizeof text);
    EXPECT_STREQ(text, "No such file or directory");
    // Starting from -1 shows that the call itself stores the 0 checked below.
    int allocated = -1;
    EXPECT_STREQ(nw_os_error_text(10035, &allocated), "Operation would block");
    EXPECT_EQ(allocated, 0);
}

}  // namespace
}  // namespace NW
