// Address records and the address text conversions, against glibc where both define them.

#include "NWMP/NWSockAddr.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>

#include "NWMP/NWCharBuffer.h"

namespace NW {
namespace {

// Valid and malformed texts of both families, each given to both parsers; those that glibc reads
// as IPv6 also feed the formatting test.
const char* const kTexts[] = {
    "1.2.3.4", "0.0.0.0", "255.255.255.255", "1.2.3", "1.2.3.4.5", "256.1.1.1", "01.2.3.4", "1.02.3.4",
    "1..3.4", ".1.2.3", "1.2.3.4.", "1.2.3.a", "", " 1.2.3.4", "1.2.3.4 ", "1.2.3.-4",
    "::", "::1", "1::", "2001:db8::1", "2001:DB8::ABCD", "fe80::1:2:3:4", "1:2:3:4:5:6:7:8",
    "1:2:3:4:5:6:7:8:9", "1:2:3:4:5:6:7", "::1:2:3:4:5:6:7", "1:2:3:4:5:6:7::", "::1:2:3:4:5:6:7:8",
    ":1::", "1:::2", "1::2::3", "12345::", "g::", "::ffff:1.2.3.4", "::1.2.3.4", "1:2:3:4:5:6:1.2.3.4",
    "1:2:3:4:5:6:7:1.2.3.4", "::ffff:1.2.3", "::ffff:01.2.3.4", "1:", ":", ":::", "ffff::ffff:ffff",
    "0:0:0:0:0:0:0:0", "00000::", "0001:2::", "1.2.3.4::", "::1.2.3.4:5",
};

TEST(NWSockAddrTest, PtonAgreesWithGlibc)
{
    for (const char* text : kTexts) {
        uint8_t ours[16] = {}, theirs[16] = {};
        // The return codes must match, and so must the output bytes, even for a rejected text:
        // both buffers start zeroed, so anything a failed parse wrote would show unless glibc
        // wrote the same.
        EXPECT_EQ(nw_inet_pton4(text, ours), inet_pton(AF_INET, text, theirs)) << text;
        EXPECT_EQ(std::memcmp(ours, theirs, 4), 0) << text;
        // Cleared again so that a difference left by the IPv4 parse is not reported a second time
        // for IPv6.
        std::memset(ours, 0, 16);
        std::memset(theirs, 0, 16);
        EXPECT_EQ(nw_inet_pton6(text, ours), inet_pton(AF_INET6, text, theirs)) << text;
        EXPECT_EQ(std::memcmp(ours, theirs, 16), 0) << text;
    }
}

TEST(NWSockAddrTest, NtopAgreesWithGlibcOnSpecialAndRandomAddresses)
{
    std::vector<std::array<uint8_t, 16>> addresses;
    for (const char* text : kTexts) {
        std::array<uint8_t, 16> a{};
        if (inet_pton(AF_INET6, text, a.data()) == 1) addresses.push_back(a);
    }
    // The fixed seed gives the same addresses on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int i = 0; i < 5000; ++i) {
        std::array<uint8_t, 16> a{};
        // Mostly zero groups, so that runs of every length and place occur.
        for (int g = 0; g < 8; ++g) {
            if (random() % 3 != 0) continue;
            // A quarter of the filled groups are FFFF, which lets IPv4-mapped prefixes turn up; of
            // the rest a quarter are 1, which prints without leading zeros.
            uint16_t v = random() % 4 == 0 ? 0xFFFF : uint16_t(random() % 4 == 0 ? 1 : random());
            // Groups are stored high byte first, as in network order.
            a[2 * g] = uint8_t(v >> 8);
            a[2 * g + 1] = uint8_t(v);
        }
        addresses.push_back(a);
    }
    for (const auto& a : addresses) {
        char ours[64], theirs[64];
        ASSERT_NE(nw_inet_ntop6(a.data(), ours, sizeof ours), nullptr);
        ASSERT_NE(inet_ntop(AF_INET6, a.data(), theirs, sizeof theirs), nullptr);
        EXPECT_STREQ(ours, theirs);
        // The last four bytes of the same address serve as an IPv4 sample.
        ASSERT_NE(nw_inet_ntop4(a.data() + 12, ours, sizeof ours), nullptr);
        ASSERT_NE(inet_ntop(AF_INET, a.data() + 12, theirs, sizeof theirs), nullptr);
        EXPECT_STREQ(ours, theirs);
    }
}

TEST(NWSockAddrTest, NtopFormsAndShortBuffers)
{
    uint8_t a[16];
    // Groups 2-3 and 5-6 are zero runs of equal length. The first one is shortened to "::" and the
    // second is written out.
    ASSERT_EQ(nw_inet_pton6("2001:db8:0:0:1:0:0:1", a), 1);
    char text[64];
    EXPECT_STREQ(nw_inet_ntop6(a, text, sizeof text), "2001:db8::1:0:0:1");
    // c000:0280 is the bytes 192, 0, 2 and 128, and behind the ::ffff prefix they print in dotted
    // form.
    ASSERT_EQ(nw_inet_pton6("::ffff:c000:0280", a), 1);
    EXPECT_STREQ(nw_inet_ntop6(a, text, sizeof text), "::ffff:192.0.2.128");
    const uint8_t v4[4] = {192, 168, 1, 10};
    EXPECT_EQ(nw_inet_ntop4(v4, text, 12), nullptr);  // needs 13 with the terminator
    EXPECT_EQ(errno, NW_ENOSPC_ERRNO);
    EXPECT_STREQ(nw_inet_ntop4(v4, text, 13), "192.168.1.10");
    // An unknown family gives -1 with errno set, unlike malformed text, which gives 0.
    EXPECT_EQ(nw_inet_pton(7, "1.2.3.4", a), -1);
    EXPECT_EQ(errno, NW_EAFNOSUPPORT_ERRNO);
}

TEST(NWSockAddrTest, HostEqualityIgnoresPortsAndEndpointEqualityDoesNot)
{
    const uint8_t host[4] = {10, 0, 0, 1};
    NWSockAddr a, b;
    nw_sockaddr_init_ipv4(&a, host, 1000);
    nw_sockaddr_init_ipv4(&b, host, 2000);
    // The ports 1000 and 2000 differ, yet the hosts count as equal; the endpoint comparison below
    // also looks at the port.
    EXPECT_EQ(nw_sockaddr_equal(&a, &b), 1);
    EXPECT_EQ(nw_sockaddr_equal_endpoint(&a, &b), 0);
    nw_sockaddr_init_ipv4(&b, host, 1000);
    EXPECT_EQ(nw_sockaddr_equal_endpoint(&a, &b), 1);
    uint8_t six[16] = {};
    six[15] = 1;
    nw_sockaddr_init_ipv6(&b, six, 1000);
    EXPECT_EQ(nw_sockaddr_equal(&a, &b), 0);
    EXPECT_EQ(nw_sockaddr_getport(&a), 1000);
    // The length follows the family: 16 bytes for an IPv4 record and 28 for IPv6, as for the
    // system's own address structures on Linux.
    EXPECT_EQ(a.length, 16u);
    EXPECT_EQ(b.length, 28u);
}

TEST(NWSockAddrTest, TextOfRecords)
{
    const uint8_t host[4] = {192, 168, 1, 10};
    NWSockAddr a;
    nw_sockaddr_init_ipv4(&a, host, 1935);
    char text[128];
    nw_sockaddr_to_string(&a, text, sizeof text);
    EXPECT_STREQ(text, "192.168.1.10:1935");

    uint8_t linkLocal[16];
    ASSERT_EQ(nw_inet_pton6("fe80::1", linkLocal), 1);
    nw_sockaddr_init_ipv6(&a, linkLocal, 1935);
    // A scope id that is set appears after the address as "%4", before the port.
    a.u.v6.scopeId = 4;
    NWCharBuffer buffer(16);
    ASSERT_EQ(nw_sockaddr_to_host_port(&a, &buffer), 0);
    EXPECT_STREQ(buffer.GetData(), "fe80::1%4:1935");
    // The count includes the terminator: 14 characters make 15.
    EXPECT_EQ(buffer.GetCount(), std::strlen("fe80::1%4:1935") + 1);

    uint8_t wide[16];
    ASSERT_EQ(nw_inet_pton6("2001:db8:1234:5678:9abc:def0:1234:5678", wide), 1);
    nw_sockaddr_init_ipv6(&a, wide, 65535);
    // The full text has 44 characters. The 31-byte buffer must end up with the first 30 and a
    // terminator, so an overlong text is cut rather than refused.
    char cut[31];
    nw_sockaddr_to_string(&a, cut, sizeof cut);
    EXPECT_EQ(std::string(cut), std::string("2001:db8:1234:5678:9abc:def0:1234:5678:65535").substr(0, 30));

    // A zeroed record has family 0. The string form still gives readable text for it, while the
    // host and port form returns an error code and the port reads as 0.
    NWSockAddr none{};
    nw_sockaddr_to_string(&none, text, sizeof text);
    EXPECT_STREQ(text, "<unknown address, family 0>");
    EXPECT_EQ(nw_sockaddr_to_host_port(&none, &buffer), 25);
    EXPECT_EQ(nw_sockaddr_getport(&none), 0);
}

TEST(NWSockAddrTest, MulticastAndAnyAddresses)
{
    const uint8_t group[4] = {239, 1, 2, 3};
    // 223 lies just below the IPv4 multicast range, which runs from 224 to 239.
    const uint8_t plain[4] = {223, 1, 2, 3};
    NWSockAddr a;
    nw_sockaddr_init_ipv4(&a, group, 0);
    EXPECT_TRUE(nw_sockaddr_is_multicast(&a));
    nw_sockaddr_init_ipv4(&a, plain, 0);
    EXPECT_FALSE(nw_sockaddr_is_multicast(&a));
    // For IPv6 a first byte of FF alone marks multicast.
    uint8_t six[16] = {0xFF, 0x02};
    nw_sockaddr_init_ipv6(&a, six, 0);
    EXPECT_TRUE(nw_sockaddr_is_multicast(&a));
    NWIPAddr ip;
    nw_ipaddr_from_sockaddr(&ip, &a);
    EXPECT_TRUE(nw_ipaddr_is_multicast(&ip));

    nw_sockaddr_init_any(&a, NW_AF_INET6);
    EXPECT_EQ(nw_sockaddr_getfamily(&a), NW_AF_INET6);
    NWSockAddr before = a;
    // An unsupported family must leave the record byte for byte as it was, so the IPv6 setup from
    // before survives.
    nw_sockaddr_init_any(&a, 5);
    EXPECT_EQ(std::memcmp(&a, &before, sizeof a), 0);
}

}  // namespace
}  // namespace NW
