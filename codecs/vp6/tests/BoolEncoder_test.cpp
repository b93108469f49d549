/*
 * Drives the boolean encoder into its delicate cases: carries into bytes already written, the
 * flush, a full buffer, and cost counting without output. The carry tests overwrite the coder's
 * state after BoolEncoderStart, so that a single decision brings the case about. The random test
 * decodes what it coded, giving the decoder the same probabilities in the same order, because the
 * stream does not hold them.
 */
#include "codecs/vp6/BoolEncoder.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "codecs/vp6/BitCost.h"
#include "codecs/vp6/BoolDecoder.h"

namespace vp6 {
namespace {

TEST(BoolEncoder, CarryThroughRunOfFfBytesIncrementsTheByteBeforeIt) {
  std::vector<std::uint8_t> buffer = {0x12, 0xFF, 0xFF, 0x00};
  BoolEncoder coder;
  BoolEncoderStart(coder, buffer.data(), buffer.size());
  // Bytes 0 to 2 now count as written, so the carry must ripple back through them: 12 FF FF
  // becomes 13 00 00.
  coder.position = 3;
  coder.buffer[2] = 0xFF;
  coder.low = 0x80000000u;  // the carry waits in bit 31
  coder.range = 128;
  coder.count = -5;
  BoolEncodeBit(coder, 0, 1);  // range 1: seven doublings
  EXPECT_EQ(buffer[0], 0x13);
  EXPECT_EQ(buffer[1], 0x00);
  EXPECT_EQ(buffer[2], 0x00);
}

TEST(BoolEncoder, CarryStillPendingAtTheFlushReachesTheWrittenBytes) {
  std::vector<std::uint8_t> buffer(8);
  BoolEncoder coder;
  BoolEncoderStart(coder, buffer.data(), buffer.size());
  buffer[0] = 0x12;
  buffer[1] = 0xFF;
  coder.position = 2;
  coder.low = 0xFFFFF0;  // pending bits all ones
  coder.range = 200;
  // The split is 1 + (199 * 128 >> 8) = 100. Coding a 1 makes low 0xFFFFF0 + 100 = 0x1000054 and
  // leaves range 100, doubled once to 200. The count only reaches -7, so the flush has to deliver
  // the carry.
  coder.count = -8;
  BoolEncodeBit(coder, 1, 128);  // carries into bit 24, one doubling only
  BoolEncoderFlush(coder);
  EXPECT_EQ(buffer[0], 0x13);
  EXPECT_EQ(buffer[1], 0x00);
}

TEST(BoolEncoder, FlushWithNothingCodedEmitsFiveZeroBytes) {
  // The 0xAA fill shows that the five zeros were written, not left over.
  std::vector<std::uint8_t> buffer(8, 0xAA);
  BoolEncoder coder;
  BoolEncoderStart(coder, buffer.data(), buffer.size());
  BoolEncoderFlush(coder);
  EXPECT_EQ(coder.position, 5u);
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 5), std::vector<std::uint8_t>(5, 0));
}

// Random probabilities and bits through the decoder's reader; short and long runs, skewed
// probabilities included, so carries and pending carries at the flush occur.
TEST(BoolEncoder, RandomDecisionsRoundTripThroughTheDecoder) {
  for (unsigned seed = 1; seed <= 400; ++seed) {
    std::mt19937 rng(seed);
    const int count = static_cast<int>(rng() % (seed % 4 == 0 ? 3000 : 40)) + 1;
    std::vector<int> bits(count), probabilities(count);
    for (int i = 0; i < count; ++i) {
      probabilities[i] = seed % 3 == 0 ? (rng() % 2 ? 1 + rng() % 3 : 252 + rng() % 4) : rng() % 256;
      const int p = probabilities[i];
      // A 0 turns up about p times in 256, as the coder expects; every fifth seed replaces this
      // with an even coin, so improbable bits become frequent.
      bits[i] = static_cast<int>(rng() % 256) >= p ? 1 : 0;
      if (seed % 5 == 0) bits[i] = static_cast<int>(rng() % 2);
    }
    // A decision doubles the range at most seven times, less than a byte, so count bytes hold them
    // all; the other 16 take the sentinel and the flush.
    std::vector<std::uint8_t> buffer(count + 16);
    BoolEncoder coder;
    BoolEncoderStart(coder, buffer.data(), buffer.size());
    for (int i = 0; i < count; ++i) BoolEncodeBit(coder, bits[i], probabilities[i]);
    const bool sentinel = seed % 2 == 0;
    if (sentinel) WriteLiteral(coder, 0x2A5, 10);
    BoolEncoderFlush(coder);
    ASSERT_FALSE(coder.overflow);
    BoolDecoder decoder;
    BoolDecoderStart(decoder, buffer.data(), coder.position);
    for (int i = 0; i < count; ++i) {
      ASSERT_EQ(BoolDecoderRead(decoder, probabilities[i]), bits[i]) << "seed " << seed << " at " << i;
    }
    if (sentinel) {
      ASSERT_EQ(BoolDecoderReadLiteral(decoder, 10), 0x2A5u) << "seed " << seed;
    }
    EXPECT_FALSE(BoolDecoderOverrun(decoder));
  }
}

TEST(BoolEncoder, CostCountingAddsTableCostsAndWritesNothing) {
  BoolEncoder coder;
  BoolEncoderStartCounting(coder);
  BoolEncodeBit(coder, 0, 128);
  BoolEncodeBit(coder, 1, 2);  // a 1 costs the entry of 255 - p
  BoolEncoderFlush(coder);
  EXPECT_EQ(coder.costTotal, static_cast<std::uint32_t>(BitCost(128) + BitCost(253)));
  EXPECT_EQ(coder.position, 0u);
}

TEST(BoolEncoder, BytesPastTheCapacityAreDroppedAndReported) {
  std::vector<std::uint8_t> buffer(3);
  BoolEncoder coder;
  BoolEncoderStart(coder, buffer.data(), buffer.size());
  // 32 even-odds bits need at least four bytes, one more than the buffer has.
  WriteLiteral(coder, 0x12345678, 32);
  BoolEncoderFlush(coder);
  EXPECT_TRUE(coder.overflow);
}

TEST(BitCost, TableHoldsTheDocumentedCosts) {
  const std::pair<int, int> cases[] = {{0, 2047}, {1, 2047}, {2, 1791}, {128, 255}, {254, 1}, {255, 1}};
  for (const auto& [p, cost] : cases) EXPECT_EQ(BitCost(p), cost) << p;
  EXPECT_EQ(Bits(1), 8);
}

}  // namespace
}  // namespace vp6
