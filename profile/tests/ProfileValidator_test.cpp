/*
 * Pins down how the validator reads number texts and how a whole run behaves. The first two tests
 * call its static helpers with tables; the others validate complete profiles. A strict run ends at
 * the first failure and a repair run goes on, while the resets of switched-off sections are
 * written even in strict mode and add no message. Messages gather in the validator object, so a
 * second run on the same object extends the first run's list.
 */
#include "profile/ProfileValidator.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "profile/OptionTables.h"
#include "profile/tests/ValidatorCases.h"

using namespace validatortest;

namespace {

// The field unacceptable is the expected return value of IsNumberText, so true means that the text
// is rejected, against what the function's name suggests; decimal is the expected out parameter.
struct NumberCase {
  const char16_t* text;
  bool unacceptable;
  bool decimal;
};

// A fraction of zeros still makes a whole number: 12.00 is accepted with decimal false, while
// 12.05 sets it. Digits may be missing before the point but not after it, so .5 passes and 12.
// fails. Signs, spaces and percent signs are rejected.
TEST(IsNumberText, StrictRules) {
  const NumberCase cases[] = {
      {u"", true, false},     {u"0", false, false},   {u"007", false, false},  {u"12.", true, false},
      {u".", true, false},    {u"1.2.3", true, false}, {u"-5", true, false},   {u"+5", true, false},
      {u" 5", true, false},   {u"5%", true, false},   {u"12.00", false, false}, {u"12.0", false, false},
      {u"12.05", false, true}, {u"12.50", false, true}, {u".5", false, true},
  };
  for (const auto& c : cases) {
    // Starts as true so that a case expecting false passes only if the call writes the flag, for
    // rejected texts too.
    bool decimal = true;
    EXPECT_EQ(ProfileValidator::IsNumberText(c.text, decimal, true), c.unacceptable) << Utf16ToUtf8(c.text);
    EXPECT_EQ(decimal, c.decimal) << Utf16ToUtf8(c.text);
  }
  bool decimal = true;
  EXPECT_FALSE(ProfileValidator::IsNumberText(u"abc", decimal, false)) << "not strict: any text but the empty one";
  EXPECT_FALSE(decimal);
  EXPECT_TRUE(ProfileValidator::IsNumberText(u"", decimal, false));
  // The cut is made at the point and no zero is put in front, so .5, which IsNumberText accepts,
  // becomes an empty text and not 0.
  EXPECT_EQ(ProfileValidator::TruncateDecimal(u".5"), u"");
  EXPECT_EQ(ProfileValidator::TruncateDecimal(u"96.5"), u"96");
  EXPECT_EQ(ProfileValidator::TruncateDecimal(u"96"), u"96");
}

struct SignedCase {
  const char16_t* text;
  bool unacceptable, negative, decimal;
};

// A single minus in front sets negative even when the rest is rejected, as in -1. with its bare
// point, while --5 is rejected with negative false. A lone minus is accepted, so acceptance does
// not prove that the text holds a digit.
TEST(IsSignedNumberText, OneLeadingMinus) {
  const SignedCase cases[] = {
      {u"-5", false, true, false}, {u"5-", true, false, false}, {u"--5", true, false, false},
      {u"-", false, true, false},  {u"-2.5", false, true, true}, {u"7", false, false, false},
      {u"", true, false, false},   {u"-1.", true, true, false},
  };
  for (const auto& c : cases) {
    bool negative = false, decimal = false;
    EXPECT_EQ(ProfileValidator::IsSignedNumberText(c.text, negative, decimal, true), c.unacceptable)
        << Utf16ToUtf8(c.text);
    EXPECT_EQ(negative, c.negative) << Utf16ToUtf8(c.text);
    EXPECT_EQ(decimal, c.decimal) << Utf16ToUtf8(c.text);
  }
}

// A notice rather than a failure: by itself it leaves the result at 0 in both modes, and its text
// is the same in both.
const std::u16string kOldRoot =
    u"The profile opened is of older version of Lumivex. Please save the current settings to make your profile "
    u"compatible with current version.";

TEST_F(ValidatorTest, RunOrder) {
  const Case cases[] = {
      {"a valid profile", [](EncodingProfile&) {}, kStrict, 0, {}},
      {"the old root comes first in strict mode", [](EncodingProfile& p) { p.rootElementName = u"lumivor_profile"; },
       kStrict, 0, {kOldRoot}},
      {"and in repair mode", [](EncodingProfile& p) { p.rootElementName = u"lumivor_profile"; }, kRepair, 0, {kOldRoot}},
      {"a strict run that then fails holds both messages",
       [](EncodingProfile& p) {
         // The notice is added before the format check, so the list holds two messages while the
         // result of 1 comes from the format alone.
         p.rootElementName = u"lumivor_profile";
         p.videoFormat = kVideoFormatUnknown;
       },
       kStrict, 1, {kOldRoot, u"The specified video format is not valid."}},
      {"a strict run stops at the first failure",
       [](EncodingProfile& p) {
         p.videoFormat = kVideoFormatUnknown;
         // The check afterwards finds this still unknown, which shows that the run returned before
         // it touched the audio format.
         p.audioFormat = kAudioFormatUnknown;
       },
       kStrict, 1, {u"The specified video format is not valid."},
       [](const EncodingProfile& p) { EXPECT_EQ(p.audioFormat, kAudioFormatUnknown); }},
      {"a repair run goes past every repair",
       [](EncodingProfile& p) {
         p.videoFormat = kVideoFormatUnknown;
         p.audioFormat = kAudioFormatUnknown;
       },
       kRepair, 0,
       {u"The specified video format is not valid. Using the video format VP6.",
        u"The specified audio format is not valid. Using the audio format MP3."}},
      {"without video no video check runs and the video reset is written",
       [](EncodingProfile& p) {
         // With video off, the unknown format, the empty rate list and the crop text abc cause no
         // message. The reset overwrites them, so the earlier video settings are lost even in a
         // strict run.
         p.videoEnabled = false;
         p.videoFormat = kVideoFormatUnknown;
         p.videoDataRates.clear();
         p.cropLeft = u"abc";
       },
       kStrict, 0, {},
       [](const EncodingProfile& p) {
         EXPECT_EQ(p.videoWidth + u"x" + p.videoHeight, u"320x240");
         EXPECT_EQ(p.videoFormat, kVideoFormatVP6);
         EXPECT_EQ(p.videoFrameRate, u"15");
         EXPECT_EQ(p.videoCrossbarInput, u"0");
         EXPECT_EQ(p.cropLeft, u"0");
         EXPECT_EQ(p.videoDataRates, std::vector<std::u16string>{u"500"});
         // Has to be an ASSERT, which leaves the lambda on failure: the next line reads element 0,
         // and that is undefined behaviour on an empty vector.
         ASSERT_EQ(p.outputSizes.size(), 1u);
         EXPECT_EQ(p.outputSizes[0].width + u"x" + p.outputSizes[0].height, u"320x240");
         EXPECT_EQ(p.maxBufferSize, u"1");
         EXPECT_FALSE(p.dropFramesEnabled);
       }},
      {"without audio the audio reset is written",
       [](EncodingProfile& p) {
         p.audioEnabled = false;
         p.audioDataRate = u"x";
       },
       kStrict, 0, {},
       [](const EncodingProfile& p) {
         EXPECT_EQ(p.audioFormat, kAudioFormatMp3);
         EXPECT_EQ(p.audioChannels, kChannelsMono);
         EXPECT_EQ(p.audioSampleRate + u"|" + p.audioDataRate + u"|" + p.inputVolume + u"|" + p.audioCrossbarInput,
                   u"22050|48|75|0");
       }},
  };
  for (const Case& c : cases) Run(c);
}

TEST_F(ValidatorTest, SwitchedOffSectionsGetTheirResets) {
  EncodingProfile p;
  MakeValid(p);
  // Video and audio stay on in the first run, and this format is what makes the reset file name
  // end in f4v.
  p.videoFormat = kVideoFormatH264;
  p.audioFormat = kAudioFormatAac;
  // From here to the log level the values belong to sections that MakeValid leaves off. The strict
  // run replaces them with defaults instead of rejecting them, so 3 becomes 15 and x becomes the
  // default server address.
  p.timecodeFrameRate = u"3";
  p.systemTimecode = false;
  p.deviceTimecodeEnabled = p.burnTimecode = true;
  p.timecodePosition.row = 2;
  p.rtmpUrl = u"x";
  p.limitBySizeEnabled = p.limitByDurationEnabled = true;
  p.logLevel = u"100";
  ProfileValidator validator(&p);
  EXPECT_EQ(validator.Validate(kStrict), 0);
  EXPECT_EQ(p.timecodeFrameRate, u"15");
  EXPECT_TRUE(p.systemTimecode);
  EXPECT_FALSE(p.deviceTimecodeEnabled);
  EXPECT_EQ(p.vitcLine, u"16");
  EXPECT_FALSE(p.burnTimecode);
  EXPECT_EQ(p.timecodePosition.row, 0);
  EXPECT_EQ(p.rtmpUrl, DefaultServerUrl);
  EXPECT_EQ(p.rtmpStream, u"livestream");
  EXPECT_EQ(p.filePath, u"sample.f4v") << "H.264 records to F4V";
  EXPECT_FALSE(p.limitBySizeEnabled);
  EXPECT_EQ(p.limitSize, u"10");
  EXPECT_FALSE(p.limitByDurationEnabled);
  EXPECT_EQ(p.limitHours + u":" + p.limitMinutes, u"1:0");
  EXPECT_EQ(p.inputZoom + u"|" + p.outputZoom, u"100%|100%");
  EXPECT_EQ(p.logLevel, u"0");
  // SetUp points HOME at the test folder, so the reset finds and creates its video folder there
  // and not in the real home folder.
  EXPECT_EQ(Utf16ToUtf8(p.logDirectory), (home.Path() / "Videos").string());
  EXPECT_TRUE(std::filesystem::is_directory(home.Path() / "Videos")) << "the video folder is made when missing";

  // The same profile goes through again with sample.f4v still in it. Video off and Nelly Moser
  // audio now give sample.flv, so the reset derives the name from the current formats and does not
  // keep the old one.
  p.videoEnabled = false;
  p.audioFormat = kAudioFormatNellyMoser;
  p.audioChannels = kChannelsMono;
  p.audioDataRate = u"88";
  ProfileValidator audioOnly(&p);
  EXPECT_EQ(audioOnly.Validate(kStrict), 0);
  EXPECT_EQ(p.filePath, u"sample.flv");
}

TEST_F(ValidatorTest, ValidateTwiceAppendsToTheSameList) {
  EncodingProfile p;
  MakeValid(p);
  p.rootElementName = u"lumivor_profile";
  ProfileValidator validator(&p);
  EXPECT_FALSE(validator.HasMessages());
  // Repair leaves the old root name in place, so the strict run adds the same notice again. To get
  // the messages of one run alone, use a new validator, as ValidatorTest::Run does for its second
  // pass.
  validator.Validate(kRepair);
  validator.Validate(kStrict);
  EXPECT_EQ(validator.GetMessages(), (std::vector<std::u16string>{kOldRoot, kOldRoot}));
  EXPECT_TRUE(validator.HasMessages());
}

}  // namespace
