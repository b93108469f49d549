#include "profile/OptionTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/WideString.h"

namespace {

std::u16string Upper(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  return text;
}

const std::pair<const char*, NameTable> kNameTables[] = {
    {"key-frame frequency", KeyframeFrequencyNames}, {"VP6 quality", Vp6QualityNames},
    {"VP6 noise reduction", Vp6NoiseReductionNames}, {"VP6 data-rate window", Vp6DatarateWindowNames},
    {"VP6 CPU usage", Vp6CpuUsageNames},             {"H.264 profile", H264ProfileNames},
    {"timecode row", TimecodeRowNames},              {"timecode column", TimecodeColumnNames},
};

// Every name finds its own index in any case: no two names of a table are equal ignoring case,
// and nothing lies past the end.
TEST(OptionTables, EveryNameFindsItsOwnIndex) {
  for (const auto& [what, table] : kNameTables) {
    SCOPED_TRACE(what);
    for (int i = 0; i < int(table.size()); ++i) {
      EXPECT_EQ(IndexOfName(table, Upper(table[std::size_t(i)])), i);
      EXPECT_EQ(NameAt(table, i), table[std::size_t(i)]);
    }
    EXPECT_EQ(NameAt(table, int(table.size())), u"");
  }
}

// The first and last name of every table and some between, at their indexes.
TEST(OptionTables, NamesAtTheirIndexes) {
  const struct {
    NameTable table;
    const char16_t* name;
    int index;
  } cases[] = {
      {Vp6QualityNames, u"Best Quality - Lower Framerate", 0},
      {Vp6QualityNames, u"Good Quality - Good Framerate", 2},
      {Vp6QualityNames, u"Lower Quality - Best Framerate", 4},
      {Vp6NoiseReductionNames, u"None", 0},
      {Vp6NoiseReductionNames, u"Extreme", 4},
      {Vp6DatarateWindowNames, u"Tiny", 0},
      {Vp6DatarateWindowNames, u"Huge", 4},
      {Vp6CpuUsageNames, u"Very Low", 0},
      {Vp6CpuUsageNames, u"Dedicated", 3},
      {H264ProfileNames, u"Baseline", 0},
      {H264ProfileNames, u"Main", 1},
      {TimecodeRowNames, u"Bottom", 0},
      {TimecodeRowNames, u"Top", 2},
      {TimecodeColumnNames, u"Left", 0},
      {TimecodeColumnNames, u"Center", 1},
      {TimecodeColumnNames, u"Right", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(NameAt(c.table, c.index), c.name) << c.index;
  // Index n - 1 is n seconds, "1 Second" to "10 Seconds".
  ASSERT_EQ(KeyframeFrequencyNames.size(), 10u);
  for (int n = 1; n <= 10; ++n)
    EXPECT_EQ(Utf16ToUtf8(NameAt(KeyframeFrequencyNames, n - 1)), std::to_string(n) + (n == 1 ? " Second" : " Seconds"));
  EXPECT_EQ(Vp6CpuUsageNames.size(), 4u);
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

// The four level tables share one row order: a name's value is the name read as a number (1b
// alone is held as 1.6), and every row of the limits and both bit-rate tables carries that
// value; a bit-rate text is its number in decimal. The limits themselves are what the level
// search is checked against.
TEST(OptionTables, H264LevelTablesShareOneRowOrder) {
  for (std::size_t i = 0; i < kH264LevelCount; ++i) {
    const std::u16string name = H264LevelNames[i];
    SCOPED_TRACE(Utf16ToUtf8(name));
    const float value = name == u"1b" ? 1.6f : std::stof(Utf16ToUtf8(name));
    EXPECT_EQ(H264LevelValues[i], value);
    EXPECT_EQ(H264LevelLimitsTable[i].level, value);
    for (const H264BitrateTable* table : {&H264BaselineBitrates, &H264MainBitrates}) {
      EXPECT_EQ((*table)[i].level, value);
      EXPECT_EQ(Utf16ToUtf8((*table)[i].text), std::to_string((*table)[i].maxBitrate));
    }
    EXPECT_EQ(H264BaselineBitrates[i].maxBitrate, H264MainBitrates[i].maxBitrate);
  }
  EXPECT_EQ(std::u16string(H264LevelNames.front()), u"1.0");
  EXPECT_EQ(std::u16string(H264LevelNames.back()), u"5.1");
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

// Each preset's text is its number; the list rises from 50 to 2500 kbit/s.
TEST(OptionTables, VideoBitratePresets) {
  for (std::size_t i = 0; i < VideoBitratePresets.size(); ++i) {
    EXPECT_EQ(Utf16ToUtf8(VideoBitratePresets[i].text), std::to_string(VideoBitratePresets[i].kbps));
    if (i > 0) {
      EXPECT_GT(VideoBitratePresets[i].kbps, VideoBitratePresets[i - 1].kbps);
    }
  }
  EXPECT_EQ(VideoBitratePresets.front().kbps, 50);
  EXPECT_EQ(VideoBitratePresets.back().kbps, 2500);
}

// Every list runs from the largest rate down, and parametric stereo offers what mono offers. The
// lists themselves are checked where the allowed rates are (AllowedAudioBitrates).
TEST(OptionTables, AudioBitrateListsRunDown) {
  for (const AudioBitrateTable table : {AudioBitrateTable(Mp3MonoBitrates), AudioBitrateTable(Mp3StereoBitrates),
                                        AudioBitrateTable(NellymoserBitrates), AudioBitrateTable(HeAacMonoBitrates),
                                        AudioBitrateTable(HeAacStereoBitrates)})
    for (const AudioBitrateList& list : table) {
      ASSERT_FALSE(list.bitrates.empty()) << list.sampleRate;
      EXPECT_TRUE(std::is_sorted(list.bitrates.rbegin(), list.bitrates.rend())) << list.sampleRate;
      EXPECT_EQ(std::adjacent_find(list.bitrates.begin(), list.bitrates.end()), list.bitrates.end());
    }
  ASSERT_EQ(HeAacParametricStereoBitrates.size(), HeAacMonoBitrates.size());
  for (std::size_t i = 0; i < HeAacMonoBitrates.size(); ++i) {
    EXPECT_EQ(HeAacParametricStereoBitrates[i].sampleRate, HeAacMonoBitrates[i].sampleRate);
    EXPECT_TRUE(std::equal(HeAacParametricStereoBitrates[i].bitrates.begin(),
                           HeAacParametricStereoBitrates[i].bitrates.end(), HeAacMonoBitrates[i].bitrates.begin(),
                           HeAacMonoBitrates[i].bitrates.end()));
  }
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
