// The picture class read from the first slice header of a run of length-prefixed NAL units.
#include "media/encoders/H264SliceClass.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ryxds::ClassifySlices;
using ryxds::H264SliceClass;

// A unit with its 4-byte length.
std::vector<std::uint8_t> Unit(std::vector<std::uint8_t> bytes) {
  // The length counts the unit alone, so it is taken before the prefix goes in. It is stored with
  // the highest byte first: two bytes give 0, 0, 0, 2.
  const auto n = std::uint32_t(bytes.size());
  bytes.insert(bytes.begin(), {std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)});
  return bytes;
}

std::vector<std::uint8_t> Join(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The low five bits of a unit's first byte give its type: 0x65 is 5, an IDR slice, while 0x41 and
// 0x01 are both 1 and differ in the reference bits. The next byte is read bit by bit: 0x98 is 1
// 00110 00, so first_mb 0 and slice type 5. SEI units are stepped over by their length, and a
// length past the end gives kUnknown even with an IDR unit behind it.
TEST(H264SliceClassTest, ReadsTheSliceTypeAfterFirstMbInSlice) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> buffer;
    H264SliceClass expected;
  };
  // Exp-Golomb: first_mb 0 is "1"; slice_type 0 "1", 1 "010", 2 "011", 5 "00110", 6 "00111",
  // 7 "0001000", 10 "0001011"; first_mb 3 is "00100".
  const Case cases[] = {
      {"IDR", Unit({0x65, 0x88}), H264SliceClass::kIdr},
      {"P type 0", Unit({0x41, 0xC0}), H264SliceClass::kReference},
      {"P type 5", Unit({0x41, 0x98}), H264SliceClass::kReference},
      {"B type 1", Unit({0x01, 0xA0}), H264SliceClass::kBidirectional},
      {"B type 6", Unit({0x01, 0x9C}), H264SliceClass::kBidirectional},
      {"I type 2, not IDR", Unit({0x41, 0xB0}), H264SliceClass::kReference},
      {"I type 7, not IDR", Unit({0x41, 0x88}), H264SliceClass::kReference},
      {"slice type 10", Unit({0x41, 0x8B, 0x00}), H264SliceClass::kUnknown},
      {"P after first_mb 3", Unit({0x41, 0x24, 0x00}), H264SliceClass::kReference},
      {"SEI then B", Join(Unit({0x06, 0x05, 0x01}), Unit({0x01, 0xA0})), H264SliceClass::kBidirectional},
      {"SEI then IDR", Join(Unit({0x06, 0x05}), Unit({0x25, 0x88})), H264SliceClass::kIdr},
      {"SEI longer than the buffer", Join({0, 0, 0, 40, 0x06}, Unit({0x65, 0x88})), H264SliceClass::kUnknown},
      {"SEI alone", Unit({0x06, 0x05, 0x01}), H264SliceClass::kUnknown},
      {"four bytes", {0, 0, 0, 1}, H264SliceClass::kUnknown},
      {"slice header of zero bits", Unit({0x41, 0x00, 0x00, 0x00, 0x00, 0x00}), H264SliceClass::kUnknown},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifySlices(c.buffer.data(), c.buffer.size()), c.expected) << c.name;
  // With a length of 0 the null pointer must not be read.
  EXPECT_EQ(ClassifySlices(nullptr, 0), H264SliceClass::kUnknown);
}

}  // namespace
