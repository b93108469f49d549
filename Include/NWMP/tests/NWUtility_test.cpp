// The option parser, the integer vector, the checksum and the byte-order routines.

#include "NWMP/NWUtility.h"

#include <gtest/gtest.h>

#include "NWMP/NWGetOpt.h"
#include "NWMP/NWIntVector.h"
#include "NWMP/NWPString.h"

namespace NW {
namespace {

TEST(NWGetOptTest, LettersWithAndWithoutArguments)
{
    char prog[] = "prog", i[] = "-i", n[] = "42", e[] = "-e";
    char* argv[] = {prog, i, n, e, nullptr};
    // The parser keeps its place in globals between calls, so it must be reset before each new
    // argument list.
    nw_optreset = 1;
    // The colon after i makes the next argument, "42", its value.
    EXPECT_EQ(nw_getopt(4, argv, "i:e"), 'i');
    EXPECT_STREQ(nw_optarg, "42");
    EXPECT_EQ(nw_getopt(4, argv, "i:e"), 'e');
    EXPECT_EQ(nw_getopt(4, argv, "i:e"), -1);
}

TEST(NWGetOptTest, ClustersUnknownLettersAndTheEnd)
{
    char prog[] = "prog", cluster[] = "-ex", dashes[] = "--", rest[] = "-e";
    char* argv[] = {prog, cluster, dashes, rest, nullptr};
    nw_optreset = 1;
    nw_opterr = 0;
    EXPECT_EQ(nw_getopt(4, argv, "e"), 'e');
    // The second letter of the cluster "-ex" comes from the same argument as the first.
    EXPECT_EQ(nw_getopt(4, argv, "e"), '?');
    EXPECT_EQ(nw_optopt, 'x');
    EXPECT_EQ(nw_getopt(4, argv, "e"), -1);
    // "--" is consumed and ends the options, so index 3 is the "-e" left over as an operand.
    EXPECT_EQ(nw_optind, 3);
    char missing[] = "-i";
    char* short_argv[] = {prog, missing, nullptr};
    nw_optreset = 1;
    EXPECT_EQ(nw_getopt(2, short_argv, "i:"), '?');
    // The flag is global too, so it is put back for later tests.
    nw_opterr = 1;
}

TEST(NWIntVectorTest, SetPastTheEndGrowsWithZeros)
{
    NWIntVector vector;
    // Writing index 10 of an empty vector makes its size 11.
    vector.Set(10, 7);
    EXPECT_EQ(vector.GetSize(), 11);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(vector.Get(k), 0);
    EXPECT_EQ(vector.Get(10), 7);
    vector.Resize(5000, 0);
    // Growing must carry the old contents over.
    EXPECT_EQ(vector.Get(10), 7);
    EXPECT_EQ(vector.Get(4999), 0);
    EXPECT_THROW(vector.Set(-1, 0), int);
    EXPECT_THROW(vector.Resize(-2, 0), int);
    vector.Resize(0, -1);
    EXPECT_EQ(vector.GetSize(), 0);
}

TEST(NWUtilityTest, ChecksumAndByteOrder)
{
    const uint8_t bytes[] = {0x01, 0x02, 0x03};
    EXPECT_EQ(nw_inet_checksum(bytes, 3), uint16_t(~(0x0102 + 0x03)));
    // FFFF + 0002 is 10001; the carry is folded back in to give 0002, which is then complemented
    // to FFFD.
    const uint8_t carry[] = {0xFF, 0xFF, 0x00, 0x02};
    EXPECT_EQ(nw_inet_checksum(carry, 4), uint16_t(~0x0002));
    EXPECT_EQ(nw_bswap16(0x1234), 0x3412);
    EXPECT_EQ(nw_bswap32(0x12345678u), 0x78563412u);
    EXPECT_EQ(nw_bswap64(0x0102030405060708ull), 0x0807060504030201ull);
    // 3F F0 followed by zeros is 1.0 as a big-endian IEEE 754 double.
    const uint8_t one[8] = {0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(nw_double_from_be(one), 1.0);
    const uint8_t half[4] = {0x3F, 0x00, 0, 0};
    EXPECT_EQ(nw_float_from_be(half), 0.5f);
    NWPString text;
    // The UTF-8 bytes are expected back unchanged, and a null input gives null.
    EXPECT_STREQ(nw_utf8_to_oem("caf\xc3\xa9", &text), "caf\xc3\xa9");
    EXPECT_EQ(nw_utf8_to_oem(nullptr, &text), nullptr);
}

}  // namespace
}  // namespace NW
