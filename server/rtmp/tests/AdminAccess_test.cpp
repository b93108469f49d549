// The one gate of the AdminSvr module and the core server's /admin: the configured token, or,
// while none is set, a loopback caller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AdminAccess.h"

namespace {

// Tests the loopback check and the admission rule built on it. Address turns text into a socket
// address by trying IPv4 first and then IPv6; text that parses as neither leaves the address
// zeroed. The admission test stores a token and then asks with an offered token and a loopback
// flag, so no real connection is needed.
NW::NWSockAddr Address(const char* text)
{
    NW::NWSockAddr address{};
    uint8_t bytes[16] = {};
    if (NW::nw_inet_pton4(text, bytes) == 1) NW::nw_sockaddr_init_ipv4(&address, bytes, 1935);
    else if (NW::nw_inet_pton6(text, bytes) == 1) NW::nw_sockaddr_init_ipv6(&address, bytes, 1935);
    return address;
}

TEST(AdminAccessTest, LoopbackAddresses)
{
    struct Case {
        const char* address;
        bool loopback;
    };
    for (const Case& c : {Case{"127.0.0.1", true}, Case{"127.0.0.2", true}, Case{"127.255.0.9", true},
                          Case{"10.0.0.1", false}, Case{"128.0.0.1", false}, Case{"::1", true},
                          Case{"::ffff:127.0.0.1", true}, Case{"::ffff:10.0.0.1", false}, Case{"::2", false}})
        EXPECT_EQ(RTMP::IsLoopback(Address(c.address)), c.loopback) << c.address;
    EXPECT_FALSE(RTMP::IsLoopback(NW::NWSockAddr{}));
}

TEST(AdminAccessTest, TokenOrLoopbackWhileNoneIsSet)
{
    struct Case {
        const char* token;
        const char* offered;
        bool loopback;
        bool admitted;
    };
    // Once Key-1 is set, being local no longer helps, and neither another case nor a prefix or
    // longer text matches.
    const std::vector<Case> cases = {
        {"", nullptr, true, true},          {"", nullptr, false, false},       {"", "x", false, false},
        {"Key-1", "Key-1", false, true},    {"Key-1", "key-1", true, false},   {"Key-1", nullptr, true, false},
        {"Key-1", "Key-12", false, false},  {"Key-1", "Key-", false, false},
    };
    for (const Case& c : cases) {
        RTMP::SetAdminSvrToken(c.token);
        EXPECT_EQ(RTMP::AdminSvrAdmitted(c.offered, c.loopback), c.admitted)
            << c.token << "/" << (c.offered ? c.offered : "null") << "/" << c.loopback;
    }
    // The stored token outlives this test, so it is put back for whatever runs next in the
    // process.
    RTMP::SetAdminSvrToken("");
}

} // namespace
