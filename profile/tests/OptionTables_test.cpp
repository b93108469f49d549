#include "profile/OptionTables.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/win32/WideString.h"

namespace {

std::vector<std::u16string> Names(NameTable table) { return std::vector<std::u16string>(table.begin(), table.end()); }

TEST(OptionTables, NameTablesInFullAndInOrder) {
  EXPECT_EQ(Names(KeyframeFrequencyNames),
            (std::vector<std::u16string>{u"1 Second", u"2 Seconds", u"3 Seconds", u"4 Seconds", u"5 Seconds",
                                         u"6 Seconds", u"7 Seconds", u"8 Seconds", u"9 Seconds", u"10 Seconds"}));
  EXPECT_EQ(Names(Vp6QualityNames),
            (std::vector<std::u16string>{u"Best Quality - Lower Framerate", u"Great Quality - Avg Framerate",
                                         u"Good Quality - Good Framerate", u"Avg Quality - Great Framerate",
                                         u"Lower Quality - Best Framerate"}));
  EXPECT_EQ(Names(Vp6NoiseReductionNames),
            (std::vector<std::u16string>{u"None", u"Slight", u"Low", u"Average", u"Extreme"}));
  EXPECT_EQ(Names(Vp6DatarateWindowNames),
            (std::vector<std::u16string>{u"Tiny", u"Small", u"Medium", u"Large", u"Huge"}));
  EXPECT_EQ(Names(Vp6CpuUsageNames), (std::vector<std::u16string>{u"Very Low", u"Low", u"Average", u"Dedicated"}));
  EXPECT_EQ(Names(H264ProfileNames), (std::vector<std::u16string>{u"Baseline", u"Main"}));
  EXPECT_EQ(Names(TimecodeRowNames), (std::vector<std::u16string>{u"Bottom", u"Middle", u"Top"}));
  EXPECT_EQ(Names(TimecodeColumnNames), (std::vector<std::u16string>{u"Left", u"Center", u"Right"}));
}

struct LookupCase {
  NameTable table;
  const char16_t* name;
  int index;
};

TEST(OptionTables, LookUpInBothDirections) {
  const LookupCase cases[] = {
      {KeyframeFrequencyNames, u"5 seconds", 4}, {KeyframeFrequencyNames, u"5 Second", -1},
      {KeyframeFrequencyNames, u"5", -1},        {Vp6CpuUsageNames, u"DEDICATED", 3},
      {Vp6NoiseReductionNames, u"low", 2},       {Vp6CpuUsageNames, u"low", 1},
      {TimecodeRowNames, u"", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(IndexOfName(c.table, c.name), c.index) << Utf16ToUtf8(c.name);
  EXPECT_EQ(NameAt(Vp6CpuUsageNames, 3), u"Dedicated");
  EXPECT_EQ(NameAt(Vp6CpuUsageNames, 4), u"") << "there is no fifth CPU usage";
  EXPECT_EQ(NameAt(Vp6CpuUsageNames, -1), u"");
}

struct LevelRow {
  const char16_t* name;
  float value;
  int maxFrameSize, maxMacroblocksPerSecond, maxBitrate;
  const char16_t* bitrateText;
};

TEST(OptionTables, H264LevelTablesShareOneRowOrder) {
  const LevelRow rows[kH264LevelCount] = {
      {u"1.0", 1.0f, 99, 1485, 64, u"64"},
      {u"1b", 1.6f, 99, 1485, 128, u"128"},
      {u"1.1", 1.1f, 396, 3000, 192, u"192"},
      {u"1.2", 1.2f, 396, 6000, 384, u"384"},
      {u"1.3", 1.3f, 396, 11880, 768, u"768"},
      {u"2.0", 2.0f, 396, 11880, 2000, u"2000"},
      {u"2.1", 2.1f, 792, 19800, 4000, u"4000"},
      {u"2.2", 2.2f, 1620, 20250, 4000, u"4000"},
      {u"3.0", 3.0f, 1620, 40500, 10000, u"10000"},
      {u"3.1", 3.1f, 3600, 108000, 14000, u"14000"},
      {u"3.2", 3.2f, 5120, 216000, 20000, u"20000"},
      {u"4.0", 4.0f, 8192, 245760, 20000, u"20000"},
      {u"4.1", 4.1f, 8192, 245760, 50000, u"50000"},
      {u"4.2", 4.2f, 8704, 522240, 50000, u"50000"},
      {u"5.0", 5.0f, 22080, 589824, 135000, u"135000"},
      {u"5.1", 5.1f, 36864, 983040, 240000, u"240000"},
  };
  for (std::size_t i = 0; i < kH264LevelCount; ++i) {
    const LevelRow& row = rows[i];
    SCOPED_TRACE(Utf16ToUtf8(row.name));
    EXPECT_EQ(H264LevelNames[i], std::u16string(row.name));
    EXPECT_EQ(H264LevelValues[i], row.value);
    EXPECT_EQ(H264LevelLimitsTable[i].level, row.value);
    EXPECT_EQ(H264LevelLimitsTable[i].maxFrameSize, row.maxFrameSize);
    EXPECT_EQ(H264LevelLimitsTable[i].maxMacroblocksPerSecond, row.maxMacroblocksPerSecond);
    for (const H264BitrateTable* table : {&H264BaselineBitrates, &H264MainBitrates}) {
      EXPECT_EQ((*table)[i].level, row.value);
      EXPECT_EQ((*table)[i].maxBitrate, row.maxBitrate);
      EXPECT_EQ((*table)[i].text, row.bitrateText);
    }
  }
}

TEST(OptionTables, LevelNamesAndValues) {
  EXPECT_EQ(H264LevelValue(u"1B"), 1.6f);
  EXPECT_EQ(H264LevelName(1.6f), u"1b");
  EXPECT_EQ(H264LevelName(1.5f), u"") << "1.5 has no name";
  EXPECT_EQ(H264LevelValue(u"1.5"), -1.0f);
  EXPECT_EQ(H264LevelValue(u"5.1"), 5.1f);
}

TEST(OptionTables, ProfileKeysToBitrateTables) {
  EXPECT_EQ(FindH264BitrateTable(1), &H264BaselineBitrates);
  EXPECT_EQ(FindH264BitrateTable(2), &H264MainBitrates);
  EXPECT_EQ(FindH264BitrateTable(3), nullptr) << "profile index 2 has no table";
  EXPECT_EQ(FindH264BitrateTable(0), nullptr);
}

TEST(OptionTables, VideoBitratePresets) {
  const int expected[] = {50, 100, 200, 350, 500, 650, 800, 950, 1000, 1200, 1500, 1800, 2000, 2500};
  ASSERT_EQ(VideoBitratePresets.size(), std::size(expected));
  for (std::size_t i = 0; i < VideoBitratePresets.size(); ++i) {
    EXPECT_EQ(VideoBitratePresets[i].kbps, expected[i]);
    EXPECT_EQ(Utf16ToUtf8(VideoBitratePresets[i].text), std::to_string(expected[i]));
  }
}

using Lists = std::vector<std::pair<int, std::vector<int>>>;

Lists Contents(AudioBitrateTable table) {
  Lists lists;
  for (const AudioBitrateList& list : table)
    lists.push_back({list.sampleRate, std::vector<int>(list.bitrates.begin(), list.bitrates.end())});
  return lists;
}

TEST(OptionTables, AudioBitrateTablesInFull) {
  EXPECT_EQ(Contents(Mp3MonoBitrates),
            (Lists{{44100, {224, 192, 160, 128, 112, 96, 80, 64, 56}}, {22050, {48, 40, 32}}, {11025, {20, 18}}}));
  EXPECT_EQ(Contents(Mp3StereoBitrates), (Lists{{44100, {224, 192, 160, 128, 112, 96}},
                                                 {22050, {80, 64, 56, 48, 40}},
                                                 {11025, {32, 24, 20}}}));
  EXPECT_EQ(Contents(NellymoserBitrates),
            (Lists{{44100, {88}}, {22050, {44}}, {11025, {22}}, {8000, {16}}, {5512, {11}}}));
  const Lists heAacMono{{48000, {64, 56, 48, 40, 32, 28, 24, 20, 16}},
                        {44100, {64, 56, 48, 40, 32, 28, 24, 20, 16}},
                        {32000, {56, 48, 40, 32, 28, 24, 20, 16}},
                        {22050, {48, 40, 32, 28, 24, 20, 16, 14, 12, 10}}};
  EXPECT_EQ(Contents(HeAacMonoBitrates), heAacMono);
  EXPECT_EQ(Contents(HeAacParametricStereoBitrates), heAacMono);
  EXPECT_EQ(Contents(HeAacStereoBitrates), (Lists{{48000, {96, 80, 64, 56, 48, 40, 32}},
                                                  {44100, {96, 80, 64, 56, 48, 40, 32}},
                                                  {32000, {80, 64, 56, 48, 40, 32, 24}},
                                                  {22050, {64, 56, 48, 40, 32, 28, 24, 20, 16}}}));
  EXPECT_EQ(std::vector<int>(AacBitrates.begin(), AacBitrates.end()),
            (std::vector<int>{320, 256, 224, 192, 160, 128, 112, 96, 80, 64, 56, 48, 40, 32, 28, 24, 20, 16}));
}

TEST(OptionTables, SampleRateKeys) {
  EXPECT_TRUE(FindAudioBitrates(Mp3MonoBitrates, 48000).empty()) << "48000 has no MP3 list";
  EXPECT_EQ(std::vector<int>(FindAudioBitrates(NellymoserBitrates, 8000).begin(),
                             FindAudioBitrates(NellymoserBitrates, 8000).end()),
            std::vector<int>{16});
  EXPECT_TRUE(FindAudioBitrates(HeAacMonoBitrates, 8000).empty()) << "8000 has no HE-AAC list";
}

TEST(OptionTables, DefaultServerUrl) { EXPECT_EQ(std::u16string(DefaultServerUrl), u"rtmp://localhost/live"); }

}  // namespace
