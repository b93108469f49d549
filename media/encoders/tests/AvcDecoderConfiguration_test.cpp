/*
 * Checks how H.264 parameter sets are cut out of Annex B bytes and laid out in an AVC decoder
 * configuration record. Unit and AnnexB build the input, SplitParameterSets sorts it into sequence
 * and picture sets, and Serialise writes the record from those lists, so splitting has to come
 * first.
 */
#include "media/encoders/AvcDecoderConfiguration.h"

#include <gtest/gtest.h>

#include <vector>

namespace ryxds {
namespace {

std::vector<std::uint8_t> Unit(std::uint8_t type, std::size_t length) {
  // The 0xA5 filler holds no zeros, so a start code cannot arise inside a unit. Length must be at
  // least 1 for the type byte.
  std::vector<std::uint8_t> unit(length, 0xA5);
  unit[0] = type;
  return unit;
}

std::vector<std::uint8_t> AnnexB(const std::vector<std::vector<std::uint8_t>>& units) {
  std::vector<std::uint8_t> out;
  for (const auto& u : units) {
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), u.begin(), u.end());
  }
  return out;
}

TEST(SplitParameterSets, SortsUnitsByTypeAndSkipsOthers) {
  // The low five bits give the type: 0x67 and 0x27 are both 7 (sequence set), 0x68 is 8 (picture
  // set), and 0x06 is skipped.
  const auto bytes = AnnexB({Unit(0x67, 10), Unit(0x06, 5), Unit(0x68, 4), Unit(0x27, 3)});
  std::vector<std::uint8_t> withLead = {0xFF, 0xEE};  // bytes before the first start code are ignored
  withLead.insert(withLead.end(), bytes.begin(), bytes.end());
  std::vector<ParameterSet> sps, pps;
  EXPECT_EQ(0, SplitParameterSets(withLead.data(), static_cast<int>(withLead.size()), &sps, &pps));
  ASSERT_EQ(2u, sps.size());
  ASSERT_EQ(1u, pps.size());
  EXPECT_EQ(10, sps[0].length);
  EXPECT_EQ(Unit(0x67, 10), sps[0].bytes);
  EXPECT_EQ(3, sps[1].length);
  EXPECT_EQ(Unit(0x68, 4), pps[0].bytes);
}

TEST(SplitParameterSets, ThreeByteStartCodesDoNotSplit) {
  std::vector<std::uint8_t> bytes = {0, 0, 0, 1, 0x67, 1, 2, 0, 0, 1, 0x68, 3};
  std::vector<ParameterSet> sps, pps;
  SplitParameterSets(bytes.data(), static_cast<int>(bytes.size()), &sps, &pps);
  ASSERT_EQ(1u, sps.size());
  // The unit runs to the end of the input: 0x67, 1, 2, the bytes 0, 0, 1, then 0x68 and 3.
  EXPECT_EQ(8, sps[0].length);
  EXPECT_TRUE(pps.empty());
}

TEST(SplitParameterSets, FewerThanFourBytes) {
  const std::uint8_t bytes[] = {0, 0, 0};
  std::vector<ParameterSet> sps, pps;
  EXPECT_EQ(-255, SplitParameterSets(bytes, 3, &sps, &pps));
  const std::uint8_t startCodeOnly[] = {0, 0, 0, 1};
  EXPECT_EQ(0, SplitParameterSets(startCodeOnly, 4, &sps, &pps));
  EXPECT_TRUE(sps.empty() && pps.empty());
}

TEST(AvcDecoderConfiguration, SerialisesThreeSequenceSetsAndOnePictureSet) {
  AvcDecoderConfiguration record;
  record.profile = 77;
  record.level = 31;
  const auto bytes = AnnexB({Unit(0x67, 10), Unit(0x67, 11), Unit(0x67, 12), Unit(0x68, 4)});
  SplitParameterSets(bytes.data(), static_cast<int>(bytes.size()), &record.sequenceSets, &record.pictureSets);
  record.Serialise();
  const std::vector<std::uint8_t>& s = record.serialised;
  // 6 header bytes, 12 + 13 + 14 for the sequence sets with their two-byte lengths, 1 count byte,
  // and 2 + 4 for the picture set.
  ASSERT_EQ(52u, s.size());
  EXPECT_EQ(1, s[0]);
  EXPECT_EQ(77, s[1]);
  EXPECT_EQ(0, s[2]);
  EXPECT_EQ(31, s[3]);
  EXPECT_EQ(0xFF, s[4]);
  // The low five bits hold the number of sequence sets, here 3; the upper three are set.
  EXPECT_EQ(0xE3, s[5]);
  EXPECT_EQ(0, s[6]);
  EXPECT_EQ(10, s[7]);
  EXPECT_EQ(0x67, s[8]);
  EXPECT_EQ(11, s[7 + 1 + 10 + 1]);
  const std::size_t ppsCount = 6 + 12 + 13 + 14;
  EXPECT_EQ(1, s[ppsCount]);
  EXPECT_EQ(0, s[ppsCount + 1]);
  EXPECT_EQ(4, s[ppsCount + 2]);
  EXPECT_EQ(0x68, s[ppsCount + 3]);
}

}  // namespace
}  // namespace ryxds
