// The boolean decoder's fixed-shift half read, its literals and its behaviour at the partition end;
// the round trip with the encoder is in BoolEncoder_test.
#include "codecs/vp6/BoolDecoder.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "codecs/vp6/BoolEncoder.h"

namespace vp6 {
namespace {

bool SameState(const BoolDecoder& a, const BoolDecoder& b) {
  return a.range == b.range && a.value == b.value && a.count == b.count && a.position == b.position;
}

TEST(BoolDecoder, HalfReadMatchesTheReadAtProbability128ForEveryRange) {
  const std::array<std::uint8_t, 8> bytes{0xA5, 0x3C, 0xFF, 0x00, 0x81, 0x7E, 0x12, 0xED};
  for (std::uint32_t range = 128; range <= 255; ++range) {
    const std::uint32_t split = (range + 1) >> 1;
    // Either side of the split, and the extremes, with and without a byte load due.
    for (const std::uint64_t value : {std::uint64_t{0}, (std::uint64_t{split} << 56) - 1, std::uint64_t{split} << 56,
                                      (std::uint64_t{range} << 56) - 1}) {
      for (const int count : {-1, 0, 40}) {
        BoolDecoder half;
        BoolDecoderStart(half, bytes.data(), bytes.size());
        half.range = range;
        half.value = value;
        half.count = count;
        BoolDecoder full = half;
        const int a = BoolDecoderReadHalf(half);
        const int b = BoolDecoderRead(full, 128);
        ASSERT_EQ(a, b) << "range " << range << " value " << value;
        ASSERT_TRUE(SameState(half, full)) << "range " << range << " value " << value << " count " << count;
        ASSERT_GE(half.range, 128u);
        ASSERT_LE(half.range, 255u);
      }
    }
  }
}

TEST(BoolDecoder, LiteralsReadBackMostSignificantFirst) {
  std::vector<std::uint8_t> buffer(64);
  BoolEncoder coder;
  BoolEncoderStart(coder, buffer.data(), buffer.size());
  const std::array<std::pair<std::uint32_t, int>, 5> fields{{{3, 5}, {0xAB, 8}, {1, 1}, {0, 4}, {0x1FFF, 13}}};
  for (const auto& [v, n] : fields) WriteLiteral(coder, v, n);
  BoolEncoderFlush(coder);
  BoolDecoder d;
  BoolDecoderStart(d, buffer.data(), coder.position);
  for (const auto& [v, n] : fields) EXPECT_EQ(BoolDecoderReadLiteral(d, n), v);
}

TEST(BoolDecoder, ReadsZerosPastItsPartitionAndReportsTheOverrun) {
  // Only two bytes are the partition's: the bytes after them must never be seen.
  const std::array<std::uint8_t, 6> bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  BoolDecoder d;
  BoolDecoderStart(d, bytes.data(), 2);
  EXPECT_EQ(d.value, 0xFFFF000000000000u);
  EXPECT_FALSE(BoolDecoderOverrun(d));
  BoolDecoderReadLiteral(d, 16);
  // The last of the partition's bits has left the window's top byte; from here it is all padding.
  for (int i = 0; i < 24; ++i) BoolDecoderReadHalf(d);
  EXPECT_EQ(BoolDecoderReadLiteral(d, 8), 0u);
  EXPECT_TRUE(BoolDecoderOverrun(d));

  BoolDecoderStart(d, nullptr, 10);
  EXPECT_EQ(BoolDecoderReadLiteral(d, 32), 0u);
  EXPECT_TRUE(BoolDecoderOverrun(d));
}

}  // namespace
}  // namespace vp6
