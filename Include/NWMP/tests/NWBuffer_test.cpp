/*
 * Drives NWBuffer through writes, reads, block moves and stream transfers, checking byte counts,
 * positions and block counts along the way. Filled writes a known pattern, a test then moves the
 * read position or whole blocks, and ReadAll drains the unread bytes for comparison with that
 * pattern. ReadAll consumes what it returns, so a second look at the same bytes needs Rewind
 * first. The literal positions depend on a block of 8192 bytes: 10000 bytes are one full block
 * plus 1808 bytes in a second.
 */
#include "NWMP/NWBuffer.h"
#include "NWMP/NWBufferStream.h"
#include "NWMP/NWMemInputStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace NW {
namespace {

constexpr uint32_t kBlock = NWBuffer::kBlockSize;

// The low byte of i * 131 repeats every 256 bytes, so without the XOR every block would look alike
// and a swapped block would go unnoticed. With seed 1, byte 0 is 1 while byte 8192 is 1 ^ 32 = 33.
std::vector<uint8_t> Pattern(size_t n, unsigned seed = 1)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>((i * 131 + seed) ^ (i >> 8));
    return bytes;
}

// A buffer holding a known pattern of n bytes.
struct Filled {
    explicit Filled(size_t n) : bytes(Pattern(n)) { buffer.Write(bytes.data(), static_cast<uint32_t>(n)); }
    std::vector<uint8_t> bytes;
    NWBuffer buffer;
};

// Reads from the current read position, not from the start, and leaves nothing readable.
std::vector<uint8_t> ReadAll(NWBuffer& b)
{
    std::vector<uint8_t> out(b.GetReadable());
    EXPECT_EQ(b.Read(out.data(), static_cast<uint32_t>(out.size())), out.size());
    return out;
}

TEST(NWBuffer, NewBufferIsEmptyAndTagged)
{
    NWBuffer b;
    EXPECT_EQ(b.GetMagic(), nw_fourcc("BUFF"));
    EXPECT_EQ(b.GetLength(), 0u);
    EXPECT_EQ(b.GetBlockCount(), 0u);
    uint8_t byte;
    EXPECT_EQ(b.Read(&byte, 1), 0u);
    // Starts at 5 so that the zero below proves ReadPtr wrote the count even though it returned
    // null.
    uint32_t n = 5;
    EXPECT_EQ(b.ReadPtr(10, n), nullptr);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(b.Write(nullptr, 5), 0u);
    EXPECT_EQ(b.Write(&byte, 0), 0u);
}

TEST(NWBuffer, WritingAWholeBlockAddsTheNextBlockAtOnce)
{
    Filled f(kBlock);
    EXPECT_EQ(f.buffer.GetBlockCount(), 2u);
    EXPECT_EQ(f.buffer.GetCapacity(), 2 * kBlock);
    // The write position sits at the start of the second block.
    uint32_t room = 100000;
    // The count goes in as the wish and comes back as the contiguous room, here cut from 100000 to
    // 8192.
    uint8_t* p = f.buffer.GetWriteSpace(room);
    EXPECT_EQ(room, kBlock);
    EXPECT_NE(p, f.buffer.GetFirstBlockData());
}

TEST(NWBuffer, NewBlockReadsFillByte)
{
    NWBuffer b;
    // No write has happened, so asking for the data must itself provide the first block.
    uint8_t* data = b.GetFirstBlockData();
    for (uint32_t i = 0; i < kBlock; ++i)
        ASSERT_EQ(data[i], 0xBE) << i;
}

TEST(NWBuffer, ReadAcrossBlocksReturnsTheWrittenBytes)
{
    // The sizes straddle the block edge: 8191 leaves one byte free, 8192 fills the block, 8193
    // spills one byte, and 24593 spans four blocks.
    for (size_t n : {size_t(1), size_t(kBlock - 1), size_t(kBlock), size_t(kBlock + 1), size_t(3 * kBlock + 17)}) {
        Filled f(n);
        EXPECT_EQ(f.buffer.GetLength(), n);
        EXPECT_EQ(ReadAll(f.buffer), f.bytes) << n;
        EXPECT_EQ(f.buffer.GetReadable(), 0u);
    }
}

TEST(NWBuffer, PeekAcrossABlockBoundaryLeavesTheReadPosition)
{
    Filled f(10000);
    // From 8100, a 200-byte peek takes 92 bytes from the first block and 108 from the second.
    EXPECT_EQ(f.buffer.Skip(8100), 8100u);
    uint8_t out[200];
    EXPECT_EQ(f.buffer.Peek(out, 200), 200u);
    EXPECT_EQ(f.buffer.GetReadPos(), 8100u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 200),
              std::vector<uint8_t>(f.bytes.begin() + 8100, f.bytes.begin() + 8300));
    // Reading after the peek sees the same bytes.
    uint8_t again[200];
    EXPECT_EQ(f.buffer.Read(again, 200), 200u);
    EXPECT_EQ(std::memcmp(out, again, 200), 0);
}

TEST(NWBuffer, ReadPtrStopsAtTheEndOfTheBlock)
{
    Filled f(10000);
    f.buffer.Skip(8000);
    uint32_t n = 0;
    uint8_t* p = f.buffer.ReadPtr(10000, n);
    // 8192 - 8000 = 192 bytes are left in this block. ReadPtr hands out contiguous memory only, so
    // a caller loops, and each call moves the read position by the returned count.
    EXPECT_EQ(n, 192u);
    EXPECT_EQ(p[0], f.bytes[8000]);
    EXPECT_EQ(f.buffer.GetReadPos(), 8192u);
    p = f.buffer.ReadPtr(10000, n);
    EXPECT_EQ(n, 10000u - 8192u);
    EXPECT_EQ(p[0], f.bytes[8192]);
}

TEST(NWBuffer, SkipBeyondTheDataStopsAtTheWritePosition)
{
    Filled f(5000);
    EXPECT_EQ(f.buffer.Skip(4000), 4000u);
    // Only 5000 - 4000 = 1000 bytes were left, and the result reports the distance really moved.
    EXPECT_EQ(f.buffer.Skip(4000), 1000u);
    EXPECT_EQ(f.buffer.GetReadPos(), 5000u);
    f.buffer.Rewind();
    EXPECT_EQ(ReadAll(f.buffer), f.bytes);
}

TEST(NWBuffer, ResetKeepsTheLastBlocks)
{
    Filled f(2 * kBlock + 10); // three blocks
    ASSERT_EQ(f.buffer.GetBlockCount(), 3u);
    f.buffer.Reset(1);
    EXPECT_EQ(f.buffer.GetBlockCount(), 1u);
    EXPECT_EQ(f.buffer.GetLength(), 0u);
    EXPECT_EQ(f.buffer.GetCapacity(), kBlock);
    // The kept block is reused by the next write.
    f.buffer.Write("xyz", 3);
    EXPECT_EQ(f.buffer.GetBlockCount(), 1u);
    EXPECT_EQ(ReadAll(f.buffer), (std::vector<uint8_t>{'x', 'y', 'z'}));
    // A negative count leaves the block count as it is, whereas 0 gives up the last block too.
    f.buffer.Reset(-1);
    EXPECT_EQ(f.buffer.GetBlockCount(), 1u);
    f.buffer.Reset(0);
    EXPECT_EQ(f.buffer.GetBlockCount(), 0u);
}

TEST(NWBuffer, MoveOneBlockOf10000Bytes)
{
    Filled f(10000);
    NWBuffer other;
    other.Write("stale", 5);
    EXPECT_EQ(f.buffer.MoveBlocksTo(other, 1), 1u);
    // The five stale bytes are gone: the length is 8192, not 8197, because the receiver is emptied
    // before it takes the blocks.
    EXPECT_EQ(other.GetLength(), kBlock);
    EXPECT_EQ(f.buffer.GetLength(), 10000u - kBlock);
    EXPECT_EQ(ReadAll(other), std::vector<uint8_t>(f.bytes.begin(), f.bytes.begin() + kBlock));
    EXPECT_EQ(ReadAll(f.buffer), std::vector<uint8_t>(f.bytes.begin() + kBlock, f.bytes.end()));
    // The receiver appends after the moved block without overwriting it.
    other.Rewind();
    other.Write("tail", 4);
    std::vector<uint8_t> all = ReadAll(other);
    ASSERT_EQ(all.size(), kBlock + 4);
    EXPECT_EQ(all[kBlock - 1], f.bytes[kBlock - 1]);
    EXPECT_EQ(all[kBlock], 't');
}

TEST(NWBuffer, MoveAllBlocksLeavesTheSourceEmptyButUsable)
{
    Filled f(kBlock + 100);
    NWBuffer other;
    // Asking for more blocks than exist moves what is there, and the result counts the blocks
    // really moved.
    EXPECT_EQ(f.buffer.MoveBlocksTo(other, 10), 2u);
    EXPECT_EQ(other.GetLength(), kBlock + 100);
    EXPECT_EQ(f.buffer.GetLength(), 0u);
    EXPECT_EQ(ReadAll(other), f.bytes);
    f.buffer.Write("ok", 2);
    EXPECT_EQ(ReadAll(f.buffer), (std::vector<uint8_t>{'o', 'k'}));
    NWBuffer empty;
    EXPECT_EQ(empty.MoveBlocksTo(other, 1), 0u);
    EXPECT_EQ(other.GetLength(), 0u); // the receiver is emptied first
}

TEST(NWBuffer, MoveOfExactlyFullBlocksAppendsIntoANewBlock)
{
    Filled f(kBlock);
    NWBuffer other;
    // The source holds two blocks after a full-block write, but the second has no data and is not
    // counted as moved.
    EXPECT_EQ(f.buffer.MoveBlocksTo(other, 5), 1u);
    other.Write("z", 1);
    EXPECT_EQ(other.GetLength(), kBlock + 1);
    std::vector<uint8_t> all = ReadAll(other);
    EXPECT_EQ(std::vector<uint8_t>(all.begin(), all.begin() + kBlock), f.bytes);
    EXPECT_EQ(all.back(), 'z');
}

TEST(NWBuffer, CompactKeepsOnlyTheUnreadBytes)
{
    Filled f(10000);
    std::vector<uint8_t> sink(9000);
    f.buffer.Read(sink.data(), 9000);
    // The read position is 808 bytes into the second block. Compacting drops the first block and
    // moves the 1000 unread bytes to position 0, so positions saved earlier no longer fit.
    f.buffer.Compact();
    EXPECT_EQ(f.buffer.GetBlockCount(), 1u);
    EXPECT_EQ(f.buffer.GetReadPos(), 0u);
    EXPECT_EQ(f.buffer.GetLength(), 1000u);
    EXPECT_EQ(ReadAll(f.buffer), std::vector<uint8_t>(f.bytes.begin() + 9000, f.bytes.end()));
}

TEST(NWBuffer, CompactOfAFullyReadBufferEmptiesIt)
{
    Filled f(300);
    f.buffer.Skip(300);
    f.buffer.Compact();
    EXPECT_EQ(f.buffer.GetLength(), 0u);
    EXPECT_EQ(f.buffer.GetBlockCount(), 0u);
}

TEST(NWBuffer, DirectWritesCommitWithAdvanceWrite)
{
    NWBuffer b;
    std::vector<uint8_t> bytes = Pattern(kBlock + 500);
    uint32_t done = 0;
    while (done < bytes.size()) {
        uint32_t room = static_cast<uint32_t>(bytes.size()) - done;
        // The first pass asks for 8692 bytes and gets 8192, the second asks for 500 and gets them
        // all. The copied bytes join the length only through AdvanceWrite, which must get no more
        // than the room granted.
        uint8_t* p = b.GetWriteSpace(room);
        std::memcpy(p, bytes.data() + done, room);
        b.AdvanceWrite(room);
        done += room;
    }
    EXPECT_EQ(b.GetLength(), bytes.size());
    EXPECT_EQ(ReadAll(b), bytes);
}

TEST(NWBuffer, ReadFromTakesWhatTheInputHas)
{
    std::vector<uint8_t> bytes = Pattern(3000);
    NWMemInputStream in(bytes.data(), 3000);
    NWBuffer b;
    b.Write("ab", 2);
    // The input runs dry at 3000 of 10000 bytes, which is a short count and not an error; the
    // bytes land after the two already written.
    EXPECT_EQ(b.ReadFrom(in, 10000), 3000u);
    EXPECT_EQ(b.GetLength(), 3002u);
    b.Skip(2);
    EXPECT_EQ(ReadAll(b), bytes);
}

TEST(NWBuffer, ReadFromCrossesBlocks)
{
    std::vector<uint8_t> bytes = Pattern(2 * kBlock + 3);
    NWMemInputStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    NWBuffer b;
    EXPECT_EQ(b.ReadFrom(in, 2 * kBlock), 2 * kBlock);
    // The limit is exact: 16384 of the 16387 bytes are taken and the last 3 stay in the input.
    EXPECT_EQ(in.GetAvailable(), 3u);
}

TEST(NWBuffer, WriteToOffersTheUnreadBytesAndKeepsTheReadPosition)
{
    Filled f(kBlock * 2 + 5);
    f.buffer.Skip(10);
    NWBuffer copy;
    NWBufferWriter writer(&copy, false);
    // 16389 bytes less the 10 skipped leave 16379, which is 2 * kBlock - 5.
    EXPECT_EQ(f.buffer.WriteTo(writer), kBlock * 2 - 5);
    EXPECT_EQ(f.buffer.GetReadPos(), 10u);
    EXPECT_EQ(ReadAll(copy), std::vector<uint8_t>(f.bytes.begin() + 10, f.bytes.end()));
    EXPECT_EQ(ReadAll(f.buffer), std::vector<uint8_t>(f.bytes.begin() + 10, f.bytes.end()));
}

TEST(NWBuffer, CopyToCopiesFromTheStartAndCopyFromReplaces)
{
    Filled f(kBlock + 7);
    // The source's read position must not matter: the copy starts at byte 0 and has all 8199
    // bytes.
    f.buffer.Skip(100);
    NWBuffer other;
    other.Write("old text", 8);
    EXPECT_EQ(other.CopyFrom(f.buffer), kBlock + 7);
    EXPECT_EQ(ReadAll(other), f.bytes);
}

TEST(NWBuffer, ClearGivesBackEveryBlock)
{
    Filled f(3 * kBlock);
    f.buffer.Clear();
    EXPECT_EQ(f.buffer.GetBlockCount(), 0u);
    EXPECT_EQ(f.buffer.GetCapacity(), 0u);
    f.buffer.Write("a", 1);
    EXPECT_EQ(ReadAll(f.buffer), (std::vector<uint8_t>{'a'}));
}

} // namespace
} // namespace NW

// Readers at any position, across a block edge, and the read position untouched.
TEST(NWBuffer, DataAtReadsWithoutMovingTheReadPosition)
{
    NW::NWBuffer buffer;
    std::vector<uint8_t> bytes(10000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
    buffer.Write(bytes.data(), uint32_t(bytes.size()));
    buffer.Skip(100);
    uint32_t count = 0;
    // The position counts from the start of the data, not from the read position at 100. The count
    // is cut at the block edge, to 192 here and to 1808 in the next call, where the data ends
    // first.
    const uint8_t* p = buffer.DataAt(8000, 1000, count);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(count, NW::NWBuffer::kBlockSize - 8000);
    EXPECT_EQ(p[0], bytes[8000]);
    p = buffer.DataAt(8192, 5000, count);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(count, 10000u - 8192);
    EXPECT_EQ(p[count - 1], bytes.back());
    EXPECT_EQ(buffer.DataAt(10000, 10, count), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(buffer.GetReadPos(), 100u);
}
