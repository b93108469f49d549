/*
 * Pins how the H.264 settings turn names into stored values and back, and what they hold when a
 * name is not recognised. The parse methods return false and store a marker value, and the text
 * methods then differ in whether they clear the caller's string. The last test checks that
 * bit-rate rows are independent copies.
 */
#include "profile/H264AdvancedSettings.h"

#include <gtest/gtest.h>

#include "profile/OptionTables.h"

namespace {

TEST(H264AdvancedSettings, DefaultsAreLevel31BaselineFiveSeconds) {
  const H264AdvancedSettings settings;
  EXPECT_EQ(settings.GetLevel(), 3.1f);
  EXPECT_EQ(settings.GetProfile(), 0);
  EXPECT_EQ(settings.GetKeyframeFrequency(), 4);
  std::u16string profile, level, keyframe;
  settings.ProfileText(profile);
  settings.LevelText(level);
  settings.KeyframeText(keyframe);
  EXPECT_EQ(profile, u"Baseline");
  EXPECT_EQ(level, u"3.1");
  EXPECT_EQ(keyframe, u"5 Seconds");
}

TEST(H264AdvancedSettings, LevelOneBIsHeldAsOnePointSix) {
  H264AdvancedSettings settings;
  // 1b cannot be read as a number, so 1.6 stands for it; any case of the letter is accepted.
  EXPECT_TRUE(settings.ParseLevel(u"1B"));
  EXPECT_EQ(settings.GetLevel(), 1.6f);
  std::u16string text;
  settings.LevelText(text);
  EXPECT_EQ(text, u"1b");
  EXPECT_FALSE(settings.ParseLevel(u"1.5"));
  // The failed parse replaces the earlier 1.6 and does not keep it.
  EXPECT_EQ(settings.GetLevel(), -1.0f);
  text = u"kept";
  settings.LevelText(text);
  EXPECT_EQ(text, u"kept") << "a level without a name leaves the text";
}

TEST(H264AdvancedSettings, UnknownProfileIsTwoAndWritesNothing) {
  H264AdvancedSettings settings;
  EXPECT_TRUE(settings.ParseProfile(u"main"));
  EXPECT_EQ(settings.GetProfile(), 1);
  EXPECT_FALSE(settings.ParseProfile(u"High"));
  EXPECT_EQ(settings.GetProfile(), 2);
  std::u16string text = u"kept";
  settings.ProfileText(text);
  EXPECT_EQ(text, u"kept");
  EXPECT_FALSE(settings.ParseKeyframeFrequency(u"11 Seconds"));
  EXPECT_EQ(settings.GetKeyframeFrequency(), -1);
  // Unlike ProfileText, which leaves the string alone for an unknown value, KeyframeText empties
  // it.
  settings.KeyframeText(text);
  EXPECT_EQ(text, u"");
}

TEST(H264LevelBitrate, CopiesAndAssignsWithItsText) {
  H264LevelBitrate row = H264MainBitrates[15];
  EXPECT_EQ(row.level, 5.1f);
  EXPECT_EQ(row.maxBitrate, 240000);
  EXPECT_EQ(row.text, u"240000");
  // Row 1 is level 1b, between 1.0 and 1.1.
  row = H264BaselineBitrates[1];
  EXPECT_EQ(row.level, 1.6f);
  EXPECT_EQ(row.text, u"128");
  EXPECT_EQ(H264BaselineBitrates[1].text, u"128") << "the table keeps its own text";
}

}  // namespace
