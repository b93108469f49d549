/*
 * Checks the bit writer's bit order and the moment its accumulator is written out. One test pins
 * exact bytes and counters; the other writes random fields and reads them back through the Huffman
 * bit reader, so both sides must agree on the layout.
 */
#include "codecs/vp6/BitWriter.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "codecs/vp6/HuffmanBitReader.h"

namespace vp6 {
namespace {

TEST(BitWriter, FillingTheAccumulatorExactlyEmitsOnTheNextPut) {
  std::vector<std::uint8_t> buffer(16);
  BitWriter writer;
  BitWriterStart(writer, buffer.data(), buffer.size());
  BitWriterPut(writer, 0xABC, 12);
  BitWriterPut(writer, 0xDEF01, 20);
  EXPECT_EQ(writer.freeBits, 0);
  EXPECT_EQ(writer.length, 0u);
  // The 12 + 20 bits before this fill all 32 without any output. This put first sends those four
  // bytes, then holds one bit with 31 free, which the flush pads to 0x80.
  BitWriterPut(writer, 1, 1);
  EXPECT_EQ(writer.length, 4u);
  EXPECT_EQ(writer.freeBits, 31);
  BitWriterFlush(writer);
  EXPECT_EQ(writer.length, 5u);
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 5),
            (std::vector<std::uint8_t>{0xAB, 0xCD, 0xEF, 0x01, 0x80}));
}

TEST(BitWriter, RandomFieldsReadBackMostSignificantFirst) {
  std::mt19937 rng(7);
  std::vector<std::pair<std::uint32_t, int>> fields;
  std::vector<std::uint8_t> buffer(4096);
  BitWriter writer;
  BitWriterStart(writer, buffer.data(), buffer.size());
  for (int i = 0; i < 500; ++i) {
    const int n = 1 + static_cast<int>(rng() % 32);
    // Shifting a 32-bit value by 32 is undefined, so the full width takes rng() unmasked.
    const std::uint32_t value = n == 32 ? rng() : rng() & ((1u << n) - 1);
    fields.emplace_back(value, n);
    BitWriterPut(writer, value, n);
  }
  BitWriterFlush(writer);
  ASSERT_FALSE(writer.overflow);
  HuffmanBitReader reader;
  HuffmanBitsStart(reader, buffer.data(), writer.length);
  for (const auto& [value, n] : fields) ASSERT_EQ(HuffmanBitsRead(reader, n), value);
  EXPECT_FALSE(HuffmanBitsOverrun(reader));
}

}  // namespace
}  // namespace vp6
