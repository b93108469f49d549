// The Huffman partition's bit reader: reads across word boundaries, the peek into the byte after
// the current word, and zeros past the partition. The round trip with the writer is in BitWriter_test.
#include "codecs/vp6/HuffmanBitReader.h"

#include <gtest/gtest.h>

#include <array>

namespace vp6 {
namespace {

constexpr std::array<std::uint8_t, 9> kBytes{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x55};

TEST(HuffmanBitReader, ReadsSpanWordBoundaries) {
  struct Step {
    int bits;
    std::uint32_t value;
  };
  const std::array<Step, 6> steps{{{4, 0x1}, {24, 0x234567}, {8, 0x89}, {1, 1}, {27, 0x2BCDEF0}, {4, 0x5}}};
  HuffmanBitReader r;
  HuffmanBitsStart(r, kBytes.data(), kBytes.size());
  for (const Step& s : steps) EXPECT_EQ(HuffmanBitsRead(r, s.bits), s.value) << s.bits;
  EXPECT_EQ(HuffmanBitRead(r), 0);
  EXPECT_EQ(HuffmanBitsRead(r, 8), 0xA0u);  // the last three bits of 0x55, then zeros past the end
}

TEST(HuffmanBitReader, PeekLooksIntoTheNextByteWithoutConsuming) {
  struct Case {
    int consumed;
    int bits;
    std::uint32_t value;
  };
  // After 30 bits of the first word two remain (0b00); a peek of 8 takes six bits of 0x9A.
  const std::array<Case, 4> cases{{{0, 8, 0x12}, {28, 4, 0x8}, {30, 8, 0x26}, {32, 8, 0x9A}}};
  for (const Case& c : cases) {
    HuffmanBitReader r;
    HuffmanBitsStart(r, kBytes.data(), kBytes.size());
    HuffmanBitsSkip(r, c.consumed);
    EXPECT_EQ(HuffmanBitsPeek(r, c.bits), c.value) << c.consumed;
    EXPECT_EQ(HuffmanBitsRead(r, c.bits), c.value) << c.consumed;
  }
}

TEST(HuffmanBitReader, PartitionEndGivesZerosAndAnOverrun) {
  HuffmanBitReader r;
  HuffmanBitsStart(r, kBytes.data(), 3);  // the reader must not see 0x78 and beyond
  EXPECT_EQ(HuffmanBitsRead(r, 24), 0x123456u);
  EXPECT_FALSE(HuffmanBitsOverrun(r));
  EXPECT_EQ(HuffmanBitsPeek(r, 8), 0u);
  EXPECT_EQ(HuffmanBitsRead(r, 16), 0u);
  EXPECT_TRUE(HuffmanBitsOverrun(r));
}

}  // namespace
}  // namespace vp6
