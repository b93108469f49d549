/*
 * Checks the VP6 settings in both directions: parsers turn an option name into an index, or -1
 * when it is unknown, and writers turn an index back into the name as the table spells it.
 */
#include "profile/VP6AdvancedSettings.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::u16string> Texts(const VP6AdvancedSettings& settings) {
  // The filler shows whether a writer replaces its argument: for an index outside the table it has
  // to empty the text, not leave it. Position 4, used alone further down, is the CPU usage.
  std::vector<std::u16string> texts(5, u"stale");
  settings.KeyframeText(texts[0]);
  settings.QualityText(texts[1]);
  settings.NoiseReductionText(texts[2]);
  settings.DatarateWindowText(texts[3]);
  settings.CpuUsageText(texts[4]);
  return texts;
}

TEST(VP6AdvancedSettings, FreshRecordWritesTheDefaults) {
  EXPECT_EQ(Texts(VP6AdvancedSettings()),
            (std::vector<std::u16string>{u"5 Seconds", u"Good Quality - Good Framerate", u"None", u"Medium",
                                         u"Dedicated"}));
}

TEST(VP6AdvancedSettings, ParsesIgnoringCaseAndMarksUnknownNames) {
  VP6AdvancedSettings settings;
  EXPECT_TRUE(settings.ParseKeyframeFrequency(u"5 SECONDS"));
  EXPECT_EQ(settings.GetKeyframeFrequency(), 4);
  // Apart from case the whole name has to match, so a missing final s fails. The failed parse
  // overwrites the 4 stored before with -1 instead of keeping it.
  EXPECT_FALSE(settings.ParseKeyframeFrequency(u"5 Second"));
  EXPECT_EQ(settings.GetKeyframeFrequency(), -1);
  EXPECT_TRUE(settings.ParseQuality(u"avg quality - great framerate"));
  EXPECT_EQ(settings.GetQuality(), 3);
  EXPECT_TRUE(settings.ParseNoiseReduction(u"Extreme"));
  EXPECT_EQ(settings.GetNoiseReduction(), 4);
  EXPECT_FALSE(settings.ParseDatarateWindow(u""));
  EXPECT_EQ(settings.GetDatarateWindow(), -1);
  EXPECT_TRUE(settings.ParseCpuUsage(u"very low"));
  EXPECT_EQ(settings.GetCpuUsage(), 0);
  EXPECT_EQ(Texts(settings), (std::vector<std::u16string>{u"", u"Avg Quality - Great Framerate", u"Extreme", u"",
                                                          u"Very Low"}))
      << "an index outside its table writes an empty text";
  // One past the last name, Dedicated at 3, so the writer needs an upper bound as well as the test
  // for -1.
  settings.SetCpuUsage(4);
  EXPECT_EQ(Texts(settings)[4], u"");
  settings.Reset();
  EXPECT_EQ(Texts(settings), Texts(VP6AdvancedSettings()));
}

}  // namespace
