/*
 * Writes values through the typed methods of the output stream and compares the collected bytes
 * with the shared vectors. The collecting stream implements just IsOpen and Write, so what it
 * records shows how the base class turns each call into bytes and how many Write calls that takes.
 * Its optional limit imitates a stream that fills up. Further tests cover strings, repetition,
 * copying from an input stream, and buffer writers with and without ownership.
 */
#include "NWMP/NWBuffer.h"
#include "NWMP/NWBufferStream.h"
#include "NWMP/NWMemInputStream.h"
#include "NWMP/NWOutputStream.h"
#include "NWMP/NWPString.h"
#include "NWMP/NWString.h"
#include "NWMP/NWValueWriter.h"
#include "StreamVectors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace NW {
namespace {

using test::kStreamVectors;
using test::StreamVector;

// Collects what is written; accepts at most `limit` bytes in all.
class VectorOutput : public NWOutputStream {
public:
    explicit VectorOutput(size_t limit = SIZE_MAX) : m_limit(limit) {}
    bool IsOpen() override { return true; }
    uint32_t Write(const void* bytes, uint32_t n) override
    {
        // The stored size cannot exceed the limit, because each call takes at most what is left;
        // the subtraction therefore does not wrap.
        size_t take = std::min<size_t>(n, m_limit - bytes_.size());
        bytes_.insert(bytes_.end(), static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + take);
        // Calls that store nothing are counted as well.
        ++writes;
        return static_cast<uint32_t>(take);
    }
    std::vector<uint8_t> bytes_;
    int writes = 0;

private:
    size_t m_limit;
};

uint32_t WriteVector(NWOutputStream& out, const StreamVector& v)
{
    float f;
    double d;
    // Narrow kinds use the low 32 bits of the vector's 64-bit value.
    uint32_t bits32 = static_cast<uint32_t>(v.value);
    switch (v.kind) {
    case test::kU16: return out.WriteUInt16(static_cast<uint16_t>(v.value));
    case test::kU16LE: return out.WriteUInt16LE(static_cast<uint16_t>(v.value));
    case test::kU24: return out.WriteUInt24(bits32);
    case test::kU24LE: return out.WriteUInt24LE(bits32);
    case test::kU32: return out.WriteUInt32(bits32);
    case test::kU32LE: return out.WriteUInt32LE(bits32);
    case test::kU64: return out.WriteUInt64(v.value);
    case test::kU64LE: return out.WriteUInt64LE(v.value);
    // The vector holds the bit pattern of the number, so the bits are copied into the float
    // instead of being converted.
    case test::kFloat: std::memcpy(&f, &bits32, 4); return out.WriteFloat(f);
    case test::kDouble: std::memcpy(&d, &v.value, 8); return out.WriteDouble(d);
    case test::kVar32: return out.WriteVarUInt32(bits32);
    case test::kVar64: return out.WriteVarUInt64(v.value);
    case test::kU29: return nw_write_u29(out, bits32);
    }
    return 0;
}

TEST(NWOutputStream, TypedWritesMatchPythonStructBytes)
{
    for (const StreamVector& v : kStreamVectors) {
        VectorOutput out;
        SCOPED_TRACE(testing::Message() << "kind " << v.kind << " value 0x" << std::hex << v.value);
        EXPECT_EQ(WriteVector(out, v), v.length);
        EXPECT_EQ(out.bytes_, std::vector<uint8_t>(v.bytes, v.bytes + v.length));
        EXPECT_EQ(out.writes, 1); // one Write per value
    }
}

TEST(NWOutputStream, UpperByteOfA24BitValueIsDropped)
{
    VectorOutput out;
    // Only 0x123456 fits in three bytes, so the leading 0xAB is lost without an error.
    out.WriteUInt24(0xAB123456);
    EXPECT_EQ(out.bytes_, (std::vector<uint8_t>{0x12, 0x34, 0x56}));
}

TEST(NWOutputStream, ShortCountWhenTheStreamRunsDry)
{
    VectorOutput out(3);
    EXPECT_EQ(out.WriteUInt32(0x01020304), 3u);
    // The three bytes of the limit are already used up, so nothing more is accepted.
    EXPECT_EQ(out.WriteZeros(5), 0u);
}

TEST(NWOutputStream, StringFormsWriteTheirTextAndZeroForms)
{
    VectorOutput out;
    NWPString pooled("ab", 0);
    NWString heap("cd");
    EXPECT_EQ(out.WritePString(pooled), 2u);
    EXPECT_EQ(out.WriteStringZ(heap), 3u);
    EXPECT_EQ(out.WriteCString("e"), 1u);
    // The Z forms write the terminating zero and count it, so even an empty text yields one byte.
    EXPECT_EQ(out.WriteCStringZ(""), 1u);
    EXPECT_EQ(out.WritePStringZ(pooled), 3u);
    EXPECT_EQ(out.WriteString(heap), 2u);
    EXPECT_EQ(out.bytes_, (std::vector<uint8_t>{'a', 'b', 'c', 'd', 0, 'e', 0, 'a', 'b', 0, 'c', 'd'}));
}

TEST(NWOutputStream, RepeatedAndZeros)
{
    VectorOutput out;
    EXPECT_EQ(out.WriteRepeated("xy", 2, 3), 6u);
    EXPECT_EQ(out.WriteZeros(4), 4u);
    EXPECT_EQ(out.bytes_, (std::vector<uint8_t>{'x', 'y', 'x', 'y', 'x', 'y', 0, 0, 0, 0}));
}

TEST(NWOutputStream, CopyFromStopsWhenTheInputRunsDry)
{
    std::vector<uint8_t> source(2500);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i * 7);
    NWMemInputStream in(source.data(), static_cast<uint32_t>(source.size()));
    VectorOutput out;
    EXPECT_EQ(out.CopyFrom(in, 3000), 2500u);
    EXPECT_EQ(out.bytes_, source);
    // 2500 bytes go out as 1024 + 1024 + 452, and the exhausted input causes no further, empty
    // Write.
    EXPECT_EQ(out.writes, 3); // pieces of at most 1024 bytes
    EXPECT_EQ(out.CopyFrom(in, 0), 0u);
}

TEST(NWOutputStream, ContextIsKeptForTheOwner)
{
    VectorOutput out;
    EXPECT_EQ(out.GetContext(), nullptr);
    int owner = 0;
    out.SetContext(&owner);
    EXPECT_EQ(out.GetContext(), &owner);
}

TEST(NWOutputStream, ClosedBufferWriterWritesNothing)
{
    NWBufferWriter closed(nullptr, false);
    // A writer without a buffer reports itself closed and returns 0 from a write.
    EXPECT_FALSE(closed.IsOpen());
    EXPECT_EQ(closed.WriteUInt32(7), 0u);
}

TEST(NWOutputStream, OwningBufferWriterDeletesItsBuffer)
{
    NWBuffer* buffer = new NWBuffer;
    {
        // Passing true hands the buffer to the writer, so the pointer may be used only inside this
        // scope and must not be deleted by the test.
        NWBufferWriter writer(buffer, true);
        EXPECT_EQ(writer.WriteUInt16(0x0102), 2u);
        EXPECT_EQ(buffer->GetLength(), 2u);
    }
    // The buffer is gone with the writer; the leak checkers of the sanitizer and
    // valgrind runs would report it otherwise.
}

} // namespace
} // namespace NW
