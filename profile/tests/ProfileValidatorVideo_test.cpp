/*
 * Runs the validator's video checks against tables of small profile changes: crop, codec settings,
 * bitrates, output sizes and format. A case pairs a closure that alters a valid profile with a
 * mode, the expected result, the exact messages and, where the fields matter, a second closure
 * that reads them back. ValidatorTest::Run makes a fresh valid profile for each case, so no case
 * sees the changes of another. When a repair case expects 0, Run validates the repaired profile
 * again in strict mode unless the case sets final to false, so a changed repair must satisfy that
 * second pass too.
 */
#include <gtest/gtest.h>

#include "profile/tests/ValidatorCases.h"

using namespace validatortest;

namespace {

// Writes a semicolon after the last size too, so a single entry of 640 by 480 becomes 640x480; and
// an expected text needs that final semicolon. One comparison then covers the count, the order and
// the digits as stored.
std::u16string Sizes(const EncodingProfile& p) {
  std::u16string text;
  for (const auto& s : p.outputSizes) text += s.width + u"x" + s.height + u";";
  return text;
}

// Keeps the raw texts in the order left, right, top, bottom, so a value such as 3.0 shows up
// unconverted in a comparison.
std::u16string Crop(const EncodingProfile& p) {
  return p.cropLeft + u"," + p.cropRight + u"," + p.cropTop + u"," + p.cropBottom;
}

// The closure copies the pointers, not the characters, and Run calls it later, so the arguments
// have to be string literals or other text that outlives the case table.
auto CropOf(const char16_t* width, const char16_t* height, const char16_t* left, const char16_t* right,
            const char16_t* top, const char16_t* bottom) {
  return [=](EncodingProfile& p) {
    // Names the camera that CheckCrop adds, whose size list holds each capture size these cases
    // use, so that the crop values are what a case tests.
    p.videoDevice = u"Wide Camera";
    p.videoWidth = width;
    p.videoHeight = height;
    // The one output size follows the capture size and matches the single 500 rate of the valid
    // profile, so the size checks add no message of their own.
    p.outputSizes = {{width, height}};
    p.cropEnabled = true;
    p.cropLeft = left;
    p.cropRight = right;
    p.cropTop = top;
    p.cropBottom = bottom;
  };
}

// Crop returns a std::u16string, so the comparison with the captured pointer is by content, not by
// address.
auto CropIs(const char16_t* expected) {
  return [=](const EncodingProfile& p) { EXPECT_EQ(Crop(p), expected); };
}

// The window is the capture side minus both crops: 720 - 700 - 30 gives -10, under the minimum of
// 80, though 700 and 30 each fit the width alone; 240 - 100 - 90 gives 50, under 60. Since neither
// value is wrong by itself, the repair sets both of the pair to 0.
TEST_F(ValidatorTest, CheckCrop) {
  const std::u16string width80 =
      u"Values provided for CropLeft and CropRight tags are invalid. The width of the crop window must be at least 80 "
      u"pixels.";
  const std::u16string height60 =
      u"Values provided for CropTop and CropBottom tag are invalid. The height of the crop window must be at least 60 "
      u"pixels.";
  // Has to come before the first Run, because the cases select this camera by name. TearDown
  // removes it again through the stored cookie.
  AddCamera(u"Wide Camera", {{320, 240}, {640, 480}, {720, 480}});
  // Several rows depend on the order of the checks. With left x, right 2.5, top empty and bottom
  // 3.0, both unusable texts are reported before the decimal; 3.0 counts as whole, gets no message
  // and stays as written. Bottom 481 on 480 also leaves a window of -1, yet just the height
  // message comes. A twenty-digit right crop is reported as wider than the video and becomes 0,
  // not the largest crop allowed.
  const Case cases[] = {
      {"700 + 30 on 720, strict", CropOf(u"720", u"480", u"700", u"30", u"0", u"0"), kStrict, 1, {width80}},
      {"700 + 30 on 720, repair", CropOf(u"720", u"480", u"700", u"30", u"0", u"0"), kRepair, 0,
       {width80 + u" Setting CropLeft and CropRight tags to 0"}, CropIs(u"0,0,0,0")},
      // The repaired left side skips the window test, so 720 - 0 - 700 stays too narrow.
      {"left 800 on 720 skips the window test", CropOf(u"720", u"480", u"800", u"700", u"0", u"0"), kRepair, 0,
       {u"Value of CropLeft tag cannot be greater than the width of video. Setting it to default value of 0"},
       CropIs(u"0,700,0,0"), false},
      {"a 50-line window, strict", CropOf(u"320", u"240", u"0", u"0", u"100", u"90"), kStrict, 1, {height60}},
      {"a 50-line window, repair", CropOf(u"320", u"240", u"0", u"0", u"100", u"90"), kRepair, 0,
       {height60 + u" Setting CropTop and CropBottom tags to 0"}, CropIs(u"0,0,0,0")},
      {"texts, then decimals, side by side", CropOf(u"640", u"480", u"x", u"2.5", u"", u"3.0"), kRepair, 0,
       {u"Value provided for CropLeft tag is either empty or incorrect. Setting it to default value of 0",
        u"Value provided for CropTop tag is either empty or incorrect. Setting it to default value of 0",
        u"Decimal value provided for CropRight tag. Truncating to its integer value i.e. 2"},
       CropIs(u"0,2,0,3.0")},
      {"the top decimal's own short text", CropOf(u"640", u"480", u"0", u"0", u"1.5", u"0"), kStrict, 1,
       {u"Decimal value provided for CropTop. Expected Integer type."}},
      {"bottom above the height", CropOf(u"640", u"480", u"0", u"0", u"0", u"481"), kStrict, 1,
       {u"Value of CropBottom tag cannot be greater than the height of video."}},
      {"twenty digits are out of range, not clamped", CropOf(u"640", u"480", u"0", u"99999999999999999999", u"0", u"0"),
       kRepair, 0, {u"Value of CropRight tag cannot be greater than the width of video. Setting it to default value of 0"},
       CropIs(u"0,0,0,0")},
      {"a valid crop", CropOf(u"640", u"480", u"8", u"8", u"4", u"4"), kStrict, 0, {}},
  };
  // A failed expectation does not end the loop: Run uses EXPECT macros and a trace with the case
  // name, so one run of the test lists the rows that differ.
  for (const Case& c : cases) Run(c);
}

// The settings judged are those of the selected codec, so the H.264 rows first switch the format
// from the valid profile's VP6, while the VP6 rows can leave it.
TEST_F(ValidatorTest, CheckAdvancedSettings) {
  const Case cases[] = {
      {"H.264 unknowns, strict stops at the profile",
       [](EncodingProfile& p) {
         p.videoFormat = kVideoFormatH264;
         // Profile and level are both unusable here, and the single expected message shows that
         // strict mode returns at the profile before it reports the level.
         p.h264Advanced.SetProfile(2);
         p.h264Advanced.SetLevel(-1.0f);
       },
       kStrict, 1, {u"The specified H.264 Encoder profile is not valid."}},
      {"H.264 unknowns, repair",
       [](EncodingProfile& p) {
         p.videoFormat = kVideoFormatH264;
         p.h264Advanced.SetProfile(2);
         p.h264Advanced.SetLevel(-1.0f);
         // With three faults in one profile, repair reports them in the order profile, level, key
         // frame frequency and replaces each one.
         p.h264Advanced.SetKeyframeFrequency(-1);
       },
       kRepair, 0,
       {u"The specified H.264 Encoder profile is not valid. Lumivex will use the Baseline profile.",
        u"The specified H.264 Encoder level is not valid. Lumivex will use level 3.1",
        u"The specified H.264 Encoder key frame frequency is not valid. Lumivex will use the default key frame "
        u"frequency of 5 seconds."},
       [](const EncodingProfile& p) {
         EXPECT_EQ(p.h264Advanced.GetProfile(), 0);
         // The comparison is exact and a double 3.1 would not equal 3.1f, so the repair has to
         // store the single-precision value.
         EXPECT_EQ(p.h264Advanced.GetLevel(), 3.1f);
         // The field holds a position in a list, not seconds: index 4 is the entry that the
         // message calls 5 seconds.
         EXPECT_EQ(p.h264Advanced.GetKeyframeFrequency(), 4);
       }},
      {"VP6 unknowns and an index beyond its table, repair",
       [](EncodingProfile& p) {
         p.vp6Advanced.SetKeyframeFrequency(-1);
         p.vp6Advanced.SetQuality(-1);
         p.vp6Advanced.SetNoiseReduction(-1);
         p.vp6Advanced.SetDatarateWindow(-1);
         // Unlike the -1 values above, 4 is one past the last index, 3, which is Dedicated. The
         // setter does not turn it into a usable index, so the validator has to check the upper
         // bound as well as the lower.
         p.vp6Advanced.SetCpuUsage(4);
       },
       kRepair, 0,
       {u"The specified VP6 Encoder key frame frequency is not valid. Lumivex will use the default key frame frequency "
        u"of 5 seconds.",
        u"The specified VP6 Encoder quality is not valid. Lumivex will use the default quality setting, Good Quality - "
        u"Good Framerate.",
        u"The specified VP6 Encoder noise reduction is not valid. Lumivex will use the default noise reduction setting, "
        u"None.",
        u"The specified VP6 Encoder data rate window is not valid. Lumivex will use the default data rate window "
        u"setting, Medium",
        u"The specified VP6 Encoder CPU usages is not valid. Lumivex will use the default CPU usage setting, "
        u"Dedicated."},
       [](const EncodingProfile& p) { EXPECT_EQ(p.vp6Advanced.GetCpuUsage(), 3); }},
      {"VP6 strict names the first unknown",
       [](EncodingProfile& p) {
         // Noise reduction is checked before CPU usage, so with both unknown strict mode names
         // this one and stops.
         p.vp6Advanced.SetNoiseReduction(-1);
         p.vp6Advanced.SetCpuUsage(-1);
       },
       kStrict, 1, {u"The specified VP6 Encoder noise reduction is not valid."}},
      {"VP6 names are not looked at for H.264",
       [](EncodingProfile& p) {
         p.videoFormat = kVideoFormatH264;
         p.vp6Advanced.SetQuality(-1);
       },
       kStrict, 0, {}},
  };
  for (const Case& c : cases) Run(c);
}

auto Rates(std::vector<std::u16string> rates, int format = kVideoFormatVP6) {
  return [=](EncodingProfile& p) {
    p.videoFormat = format;
    // The highest level, so that the level check that follows admits every rate.
    p.h264Advanced.SetLevel(5.1f);
    p.videoDataRates = rates;
    // Gives each rate its own size so that the count check stays quiet. It works on the rates as
    // given: four rates get four sizes, and when repair cuts the rates to three, the surplus size
    // draws a second message.
    p.outputSizes.assign(rates.size(), OutputSize{u"640", u"480"});
  };
}

// Compares the whole list, so a dropped, added or reordered rate fails as well as a wrong text.
auto RatesAre(std::vector<std::u16string> rates) {
  return [=](const EncodingProfile& p) { EXPECT_EQ(p.videoDataRates, rates); };
}

TEST_F(ValidatorTest, CheckVideoBitrates) {
  // Ends without a full stop because the repair text continues it with one, as it does for
  // tooMany; strict mode reports both unchanged.
  const std::u16string none =
      u"No value provided for video bitrates in profile. Please provide upto 3 video bitrates separated by a semicolon "
      u"in the profile";
  const std::u16string tooMany =
      u"LVQE supports upto 3 bitrates. Please provide upto 3 video bitrates separated by a semicolon in the profile";
  // The repair row without rates clears the list itself instead of calling Rates with an empty
  // list, which would leave no sizes beside the one repaired rate and bring in the count message.
  // Indexes in the messages start at 1: in 200, abc the bad entry is number 2. Twenty digits are
  // reported as 2147483647, since a number too large for an int is held at the largest int.
  const Case cases[] = {
      {"no rates, strict", Rates({}), kStrict, 1, {none}},
      {"no rates, repair", [](EncodingProfile& p) { p.videoDataRates.clear(); }, kRepair, 0,
       {none + u". Selecting one video bitrate as 500 Kbps"}, RatesAre({u"500"})},
      {"four rates with the default maximum of 3", Rates({u"100", u"200", u"300", u"400"}), kRepair, 0,
       {tooMany + u". Removing remaining bitrates",
        u"The number of Output sizes provided must be equal to number of bit rates at which stream is encoded. "
        u"Removing extra entries for output sizes."},
       RatesAre({u"100", u"200", u"300"})},
      {"four rates, strict", Rates({u"100", u"200", u"300", u"400"}), kStrict, 1, {tooMany}},
      {"an empty-or-incorrect entry", Rates({u"200", u"abc"}), kRepair, 0,
       {u"Value provided for video bit rate at index 2 is either empty or incorrect. Please provide bitrates separated "
        u"by a semicolon in the profile. Setting it to default value of 500 Kbps"},
       RatesAre({u"200", u"500"})},
      {"a decimal entry", Rates({u"300.5"}), kRepair, 0,
       {u"Decimal value provided for video bit rate at index 1. Truncating to its integer value i.e. 300"},
       RatesAre({u"300"})},
      {"a decimal entry, strict", Rates({u"300.5"}), kStrict, 1,
       {u"Decimal value provided for video bit rate at index 1. Expected Integer type."}},
      {"30000 with VP6", Rates({u"30000"}), kRepair, 0,
       {u"The video bit rate 30000 Kbps at index 1 is not supported. Using default bit rate 500 Kbps."},
       RatesAre({u"500"})},
      {"30000 with H.264", Rates({u"30000"}, kVideoFormatH264), kStrict, 0, {}},
      {"0 with VP6", Rates({u"0"}), kStrict, 1, {u"The video bit rate 0 Kbps at index 1 is not supported."}},
      {"twenty digits with H.264", Rates({u"99999999999999999999"}, kVideoFormatH264), kStrict, 1,
       {u"The video bit rate 2147483647 Kbps at index 1 is not supported."}},
  };
  for (const Case& c : cases) Run(c);
}

// Sets one rate of 500 per size, so the counts match and a row tests the sizes alone.
auto OutputSizes(std::vector<OutputSize> sizes) {
  return [=](EncodingProfile& p) {
    p.outputSizes = sizes;
    p.videoDataRates.assign(sizes.size(), u"500");
  };
}

auto SizesAre(const char16_t* expected) {
  return [=](const EncodingProfile& p) { EXPECT_EQ(Sizes(p), expected); };
}

// Width and height are repaired separately. 641x481 goes down to 640x480. A twenty-digit width is
// held at 2147483647, which is odd and far above 1920, so both messages come and the width ends at
// 1920 while the height of 480 stays.
TEST_F(ValidatorTest, CheckOutputSizes) {
  const std::u16string count =
      u"The number of Output sizes provided must be equal to number of bit rates at which stream is encoded.";
  const std::u16string odd = u"Invalid output video size. Odd values of video height and width are not supported.";
  // Just the shared beginning: strict mode goes on with the permitted range and repair with the
  // replacement. The odd text above is complete by itself in strict mode.
  const std::u16string range =
      u"Out of range output video size. One or more output video width and height are out of range.";
  // 1921x1080 gets both messages although rounding down to 1920 would already bring it into range.
  // An unusable text costs the whole pair: x and 1.5 become 640x480, with no separate message for
  // the decimal.
  const Case cases[] = {
      {"641x481, strict", OutputSizes({{u"641", u"481"}}), kStrict, 1, {odd}},
      {"641x481, repair", OutputSizes({{u"641", u"481"}}), kRepair, 0, {odd + u" Taking nearest even values."},
       SizesAre(u"640x480;")},
      {"2000x1100", OutputSizes({{u"2000", u"1100"}}), kRepair, 0,
       {range + u" Taking default values of width and height."}, SizesAre(u"1920x1080;")},
      {"2000x1100, strict", OutputSizes({{u"2000", u"1100"}}), kStrict, 1,
       {range + u" Please provide video size in range 80x60 to 1920x1080."}},
      {"1921x1080 gives both", OutputSizes({{u"1921", u"1080"}}), kRepair, 0,
       {odd + u" Taking nearest even values.", range + u" Taking default values of width and height."},
       SizesAre(u"1920x1080;")},
      {"fewer sizes than rates take the capture size",
       [](EncodingProfile& p) {
         // Two rates and one size: the given 320x240 stays first, and the second stream gets the
         // valid profile's capture size, 640x480.
         p.videoDataRates = {u"200", u"400"};
         p.outputSizes = {{u"320", u"240"}};
       },
       kRepair, 0, {count + u" For remaining streams, output video size is set equal to input video size"},
       SizesAre(u"320x240;640x480;")},
      {"a count mismatch, strict", [](EncodingProfile& p) { p.outputSizes.clear(); }, kStrict, 1, {count}},
      {"an incorrect size takes the capture size", OutputSizes({{u"320", u"240"}, {u"x", u"1.5"}}), kRepair, 0,
       {u"Value provided for output video size at index 2 is either empty or incorrect. Please provide output video "
        u"size/sizes list separated by a semicolon in the profile. Setting output video size same as input video "
        u"size."},
       SizesAre(u"320x240;640x480;")},
      {"a decimal size", OutputSizes({{u"320.5", u"240"}}), kRepair, 0,
       {u"Decimal value provided for output video size at index 1. Truncating it to integer value."},
       SizesAre(u"320x240;")},
      {"a decimal size, strict", OutputSizes({{u"320", u"240.25"}}), kStrict, 1,
       {u"Decimal value provided for output video size at index 1. Expected Integer type."}},
      {"twenty digits are out of range", OutputSizes({{u"99999999999999999999", u"480"}}), kRepair, 0,
       {odd + u" Taking nearest even values.", range + u" Taking default values of width and height."},
       SizesAre(u"1920x480;")},
  };
  for (const Case& c : cases) Run(c);
}

// Covers strict mode; the repair to VP6 is checked by RunOrder in ProfileValidator_test.cpp.
TEST_F(ValidatorTest, CheckVideoFormat) {
  Run({"an unknown format, strict", [](EncodingProfile& p) { p.videoFormat = kVideoFormatUnknown; }, kStrict, 1,
       {u"The specified video format is not valid."}});
}

}  // namespace
