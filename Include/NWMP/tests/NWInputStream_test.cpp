/*
 * Feeds byte arrays to the input streams and checks the decoded value, the returned byte count and
 * the position afterwards. The shared vectors cover the fixed-size, floating-point and
 * variable-length forms, each once as a peek and once as a read. The remaining tests pin the
 * edges: input that ends too early, overlong variable-length numbers, strings with an embedded
 * zero, streams without data, and ownership of the bytes.
 */
#include "NWMP/NWBuffer.h"
#include "NWMP/NWBufferStream.h"
#include "NWMP/NWMemInputStream.h"
#include "NWMP/NWPString.h"
#include "NWMP/NWString.h"
#include "StreamVectors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace NW {
namespace {

using test::kStreamVectors;
using test::StreamVector;

// Reads (or peeks) one vector's kind; returns the byte count and the value's bits.
uint32_t TakeVector(NWInputStream& in, const StreamVector& v, bool peek, uint64_t& bits)
{
    uint8_t u8;
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    uint64_t u64 = 0;
    float f = 0;
    double d = 0;
    uint32_t n = 0;
    (void)u8;
    switch (v.kind) {
    case test::kU16: n = peek ? in.PeekUInt16(u16) : in.ReadUInt16(u16); bits = u16; break;
    case test::kU16LE: n = peek ? in.PeekUInt16LE(u16) : in.ReadUInt16LE(u16); bits = u16; break;
    case test::kU24: n = peek ? in.PeekUInt24(u32) : in.ReadUInt24(u32); bits = u32; break;
    case test::kU32: n = peek ? in.PeekUInt32(u32) : in.ReadUInt32(u32); bits = u32; break;
    case test::kU32LE: n = peek ? in.PeekUInt32LE(u32) : in.ReadUInt32LE(u32); bits = u32; break;
    case test::kU64: n = peek ? in.PeekUInt64(u64) : in.ReadUInt64(u64); bits = u64; break;
    case test::kFloat:
        n = peek ? in.PeekFloat(f) : in.ReadFloat(f);
        // Floating-point values are compared by their bits, since a comparison by value would
        // treat 0.0 and -0.0 as equal and NaN as unequal to itself.
        std::memcpy(&u32, &f, 4);
        bits = u32;
        break;
    case test::kDouble:
        n = peek ? in.PeekDouble(d) : in.ReadDouble(d);
        std::memcpy(&bits, &d, 8);
        break;
    case test::kVar32: n = peek ? in.PeekVarUInt32(u32) : in.ReadVarUInt32(u32); bits = u32; break;
    case test::kVar64: n = peek ? in.PeekVarUInt64(u64) : in.ReadVarUInt64(u64); bits = u64; break;
    // The write-only kinds, such as kU24LE, kU64LE and kU29, end here, and the caller skips them
    // on this count.
    default: return UINT32_MAX; // no reader of this form
    }
    return n;
}

TEST(NWInputStream, TypedReadsAndPeeksDecodePythonStructBytes)
{
    for (const StreamVector& v : kStreamVectors) {
        for (bool peek : {true, false}) {
            // A new stream for each pass makes the position check exact: 0 after a peek, the
            // vector's length after a read.
            NWMemInputStream in(v.bytes, v.length);
            uint64_t bits = 0;
            uint32_t n = TakeVector(in, v, peek, bits);
            if (n == UINT32_MAX)
                continue;
            SCOPED_TRACE(testing::Message() << "kind " << v.kind << " value 0x" << std::hex << v.value
                                            << (peek ? " peek" : " read"));
            EXPECT_EQ(n, v.length);
            EXPECT_EQ(bits, v.value);
            EXPECT_EQ(in.Tell(), peek ? 0u : v.length);
        }
    }
}

TEST(NWInputStream, ShortReadLeavesTheValueUnchanged)
{
    const uint8_t two[] = {0xAA, 0xBB};
    NWMemInputStream in(two, 2);
    uint32_t value = 77;
    // The two bytes are consumed and counted even though they do not make up a value, so the
    // stream is at its end afterwards.
    EXPECT_EQ(in.ReadUInt32(value), 2u);
    EXPECT_EQ(value, 77u);
    EXPECT_TRUE(in.IsEof());
}

TEST(NWInputStream, ShortUInt24KeepsTheBytesItGotInTheUpperPositions)
{
    const uint8_t two[] = {0x12, 0x34};
    NWMemInputStream in(two, 2);
    uint32_t value = 0xFFFFFFFF;
    EXPECT_EQ(in.ReadUInt24(value), 2u);
    // The first byte goes to bits 16 to 23 and the second to bits 8 to 15; the missing third
    // counts as zero. Unlike the 32-bit read, this overwrites the old value.
    EXPECT_EQ(value, 0x123400u);
}

TEST(NWInputStream, VarUInt32OfAC02Is300InTwoBytes)
{
    const uint8_t bytes[] = {0xAC, 0x02, 0x7F};
    NWMemInputStream in(bytes, 3);
    uint32_t value = 0;
    EXPECT_EQ(in.ReadVarUInt32(value), 2u);
    // The low seven bits of 0xAC are 44 and its top bit announces another byte; 0x02 adds 2 << 7 =
    // 256, which makes 300. The 0x7F behind it stays unread.
    EXPECT_EQ(value, 300u);
}

TEST(NWInputStream, VarUIntThatRunsDryEndsTheNumber)
{
    const uint8_t bytes[] = {0x81, 0x81};
    NWMemInputStream in(bytes, 2);
    uint32_t value = 0;
    EXPECT_EQ(in.ReadVarUInt32(value), 2u);
    // Both bytes have the top bit set, so a third should follow. The read settles for the two
    // groups it has, 1 + 128 = 129.
    EXPECT_EQ(value, 1u + (1u << 7));

    NWMemInputStream again(bytes, 2);
    EXPECT_EQ(again.PeekVarUInt32(value), 0u); // the peek needs the final byte
}

TEST(NWInputStream, VarUInt32TakesItsShiftModulo32)
{
    // Six groups: the sixth lands at bit 35 mod 32 = 3.
    const uint8_t bytes[] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x01};
    NWMemInputStream in(bytes, 6);
    uint32_t value = 0;
    EXPECT_EQ(in.ReadVarUInt32(value), 6u);
    EXPECT_EQ(value, 8u);
}

TEST(NWInputStream, LongVarUInt64DropsGroupsPastBit63)
{
    uint8_t bytes[20];
    std::memset(bytes, 0xFF, sizeof(bytes));
    // Nine groups fill bits 0 to 62 and the tenth starts at bit 63, so every later group lies
    // outside the value. All 20 bytes are still consumed, because only the last one has a clear
    // top bit.
    bytes[19] = 0x01;
    NWMemInputStream in(bytes, 20);
    uint64_t value = 0;
    EXPECT_EQ(in.ReadVarUInt64(value), 20u);
    EXPECT_EQ(value, UINT64_MAX);
    NWMemInputStream peek(bytes, 20);
    EXPECT_EQ(peek.PeekVarUInt64(value), 20u);
}

TEST(NWInputStream, StringStopsAtZeroWhilePoolStringKeepsAllBytes)
{
    const uint8_t bytes[] = {'a', 'b', 0, 'c', 'd'};
    NWMemInputStream in(bytes, 5);
    NWString heap("old");
    // All five bytes are counted although the heap string ends at the zero after "ab". Peeking
    // leaves the position at 0, so the pool string below reads the same bytes.
    EXPECT_EQ(in.PeekString(heap, 5), 5u);
    EXPECT_EQ(heap.GetLength(), 2);
    EXPECT_STREQ(heap.c_str(), "ab");

    NWPString pooled("old", 0);
    EXPECT_EQ(in.ReadPString(pooled, 5), 5u);
    EXPECT_EQ(pooled.GetLength(), 5);
    EXPECT_EQ(std::memcmp(pooled.c_str(), bytes, 5), 0);
    EXPECT_TRUE(in.IsEof());
}

TEST(NWMemInputStream, PeekZeroFillsWhatIsNotThere)
{
    const uint8_t bytes[] = {1, 2, 3, 4};
    NWMemInputStream in(bytes, 4);
    in.Skip(0);
    uint8_t out[10];
    // The 0xEE filling proves that Peek itself writes the six zeros behind the four real bytes.
    std::memset(out, 0xEE, sizeof(out));
    EXPECT_EQ(in.Peek(out, 10), 4u);
    EXPECT_EQ(in.Tell(), 0u);
    const uint8_t expected[10] = {1, 2, 3, 4};
    EXPECT_EQ(std::memcmp(out, expected, 10), 0);
}

TEST(NWMemInputStream, SkipStopsAtTheEndAndRewindStartsAgain)
{
    const uint8_t bytes[] = {1, 2, 3};
    NWMemInputStream in(bytes, 3);
    EXPECT_EQ(in.Skip(10), 3u);
    EXPECT_TRUE(in.IsEof());
    EXPECT_EQ(in.GetAvailable(), 0u);
    in.Rewind();
    EXPECT_EQ(in.GetAvailable(), 3u);
    EXPECT_EQ(in.GetSize(), 3u);
}

TEST(NWMemInputStream, WithoutDataItIsClosedAndReadsNothing)
{
    // The given size of 10 is ignored when the data pointer is null; GetSize reports 0.
    NWMemInputStream in(nullptr, 10);
    EXPECT_FALSE(in.IsOpen());
    EXPECT_TRUE(in.IsEof());
    uint32_t value = 5;
    EXPECT_EQ(in.ReadUInt32(value), 0u);
    EXPECT_EQ(value, 5u);
    EXPECT_EQ(in.GetSize(), 0u);
}

TEST(NWMemInputStream, OwnedDataIsFreedWithTheStream)
{
    void* data = std::malloc(16);
    std::memset(data, 0, 16);
    // Passing true hands the block to the stream, so the test must not free it as well.
    NWMemInputStream in(data, 16, true); // ASan and valgrind runs report a leak otherwise
    EXPECT_EQ(in.GetSize(), 16u);
}

TEST(NWBufferReader, ReadsTheBuffersUnreadBytes)
{
    NWBuffer buffer;
    buffer.Write("\x00\x01\x02\x03\x04", 5);
    buffer.Skip(1);
    NWBufferReader reader(&buffer);
    uint32_t value = 0;
    EXPECT_EQ(reader.ReadUInt32(value), 4u);
    EXPECT_EQ(value, 0x01020304u);
    EXPECT_TRUE(reader.IsEof());
    // The position counts from the start of the buffer: one byte skipped through the buffer and
    // four read here give 5.
    EXPECT_EQ(reader.Tell(), 5u);
    EXPECT_EQ(reader.GetSize(), 5u);
    reader.Rewind();
    // Rewind goes back to the buffer's first byte, before the point where this reader started, so
    // the skipped byte is available again.
    EXPECT_EQ(reader.GetAvailable(), 5u);

    NWBufferReader closed(nullptr);
    EXPECT_TRUE(closed.IsEof());
    EXPECT_EQ(closed.ReadUInt32(value), 0u);
}

} // namespace
} // namespace NW
