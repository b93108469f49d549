/*
 * Runs encoding profiles through the validator to test settings that are valid only in
 * combination: an H.264 level with size, frame rate and bit rate, deinterlace with video size, and
 * Auto Adjust with RTMP output and its own limits. Each table row gives a function that edits the
 * profile, a mode, an expected number, the expected messages and, where useful, a check of the
 * profile afterwards. The helpers return these functions as closures, so a row states only what
 * differs. A strict row with a fault expects 1, while a repair row expects 0 and a message that
 * tells what was changed.
 */
#include <gtest/gtest.h>

#include "profile/tests/ValidatorCases.h"

using namespace validatortest;

namespace {

// H.264 Baseline at a level, one stream of the given size, rate and bit rate.
auto H264Stream(float level, const char16_t* width, const char16_t* height, const char16_t* fps,
                const char16_t* kbps) {
  return [=](EncodingProfile& p) {
    // The tests that use this name register a camera under it first, with a size list that holds
    // every size their rows select. A new row with another size needs that size in the AddCamera
    // call too.
    p.videoDevice = u"Wide Camera";
    p.videoWidth = width;
    p.videoHeight = height;
    p.videoFrameRate = fps;
    p.videoFormat = kVideoFormatH264;
    p.h264Advanced.SetProfile(0);
    p.h264Advanced.SetLevel(level);
    p.videoDataRates = {kbps};
    p.outputSizes = {{width, height}};
  };
}

auto LevelIs(float level) {
  return [=](const EncodingProfile& p) { EXPECT_EQ(p.h264Advanced.GetLevel(), level); };
}

const std::u16string kLevel =
    u"The selected combination of video size, frame rate, and bit rate is not supported by the specified H.264 level.";

// Sizes count in macroblocks of 16x16 pixels. 1280x720 is 80 x 45 = 3600 blocks, or 108000 a
// second at 30 frames, which is too much for level 3.0 and exactly the limit of 3.1. 176x144 is 99
// blocks, or 1485 a second at 15 frames, which level 1.0 still allows, so there the bit rate
// decides: 100 is over the 64 kbps of 1.0 but within the 128 of 1b, and 150 needs the 192 of 1.1.
TEST_F(ValidatorTest, CheckH264Level) {
  AddCamera(u"Wide Camera", {{176, 144}, {640, 480}, {1280, 720}});
  // Level 1b is held as 1.6, so the order of the numbers is not the order of the levels: 1b lies
  // between 1.0 and 1.1. That is why repair goes from 1.0 to 1.6 at 100 kbps, and from 1.6 down to
  // 1.1 at 150 kbps.
  const Case cases[] = {
      {"720p30 at 2000 under 3.0, strict", H264Stream(3.0f, u"1280", u"720", u"30.00", u"2000"), kStrict, 1, {kLevel}},
      {"720p30 at 2000 under 3.0, repair", H264Stream(3.0f, u"1280", u"720", u"30.00", u"2000"), kRepair, 0,
       {kLevel + u" Lumivex will use the nearest H.264 level 3.1 that supports the specified combination."},
       LevelIs(3.1f)},
      {"QCIF15 at 100 under 1b", H264Stream(1.6f, u"176", u"144", u"15.00", u"100"), kStrict, 0, {}, LevelIs(1.6f)},
      {"QCIF15 at 100 under 1.1 (1b is below it)", H264Stream(1.1f, u"176", u"144", u"15.00", u"100"), kStrict, 0, {}},
      {"QCIF15 at 100 under 1.0", H264Stream(1.0f, u"176", u"144", u"15.00", u"100"), kRepair, 0,
       {kLevel + u" Lumivex will use the nearest H.264 level 1b that supports the specified combination."},
       LevelIs(1.6f)},
      {"QCIF15 at 150 under 1b", H264Stream(1.6f, u"176", u"144", u"15.00", u"150"), kRepair, 0,
       {kLevel + u" Lumivex will use the nearest H.264 level 1.1 that supports the specified combination."},
       LevelIs(1.1f)},
      {"a higher level passes", H264Stream(5.1f, u"1280", u"720", u"30.00", u"2000"), kStrict, 0, {}, LevelIs(5.1f)},
  };
  for (const Case& c : cases) Run(c);
}

auto Deinterlaced(const char16_t* width, const char16_t* height) {
  return [=](EncodingProfile& p) {
    p.videoDevice = u"Wide Camera";
    p.videoWidth = width;
    p.videoHeight = height;
    p.outputSizes = {{width, height}};
    p.deinterlace = true;
  };
}

// All three sizes belong to the camera, so the refusal of 320x240 comes from deinterlace and not
// from an unknown size. The accepted rows check the flag as well, so clearing it without a message
// would fail them.
TEST_F(ValidatorTest, CheckDeinterlace) {
  AddCamera(u"Wide Camera", {{320, 240}, {640, 480}, {720, 480}});
  const std::u16string text = u"Deinterlace is not supported for selected video size.";
  const auto on = [](bool expected) { return [=](const EncodingProfile& p) { EXPECT_EQ(p.deinterlace, expected); }; };
  const Case cases[] = {
      {"640x480", Deinterlaced(u"640", u"480"), kStrict, 0, {}, on(true)},
      {"720x480", Deinterlaced(u"720", u"480"), kStrict, 0, {}, on(true)},
      {"320x240, strict", Deinterlaced(u"320", u"240"), kStrict, 1, {text}},
      {"320x240, repair", Deinterlaced(u"320", u"240"), kRepair, 0, {text + u" Proceeding without deinterlace."},
       on(false)},
  };
  for (const Case& c : cases) Run(c);
}

// Auto-adjust on with RTMP output, drop frames on, and the given changes.
auto AutoAdjust(std::function<void(EncodingProfile&)> more) {
  return [=](EncodingProfile& p) {
    p.autoAdjustEnabled = true;
    p.rtmpEnabled = true;
    p.rtmpUrl = u"rtmp://localhost/live";
    p.rtmpStream = u"live";
    p.maxBufferSize = u"2";
    p.dropFramesEnabled = true;
    // Exactly one of the two modes is on, which is the accepted state. Rows reach the faulty
    // states, both on or both off, by flipping one flag.
    p.degradeQualityEnabled = false;
    // Runs last so that a row can overwrite the settings above. If it ran first, they would undo
    // the change, for example in the rows that turn RTMP off.
    more(p);
  };
}

// The pointer to member lets one helper check different text fields, here the buffer size and the
// minimum bit rate. Both sides are turned into UTF-8 so that a failure is reported as narrow
// strings.
auto Field(std::u16string EncodingProfile::*field, const char16_t* expected) {
  return [=](const EncodingProfile& p) { EXPECT_EQ(Utf16ToUtf8(p.*field), Utf16ToUtf8(expected)); };
}

auto Degrade(const char16_t* rate, const char16_t* minimum) {
  return AutoAdjust([=](EncodingProfile& p) {
    p.videoDataRates = {rate};
    // DropFrames goes off as DegradeQuality goes on. Otherwise the row would also meet the fault
    // of both modes being on, and the minimum would not be tested alone.
    p.dropFramesEnabled = false;
    p.degradeQualityEnabled = true;
    p.minVideoBitrate = minimum;
  });
}

// The buffer has to be a whole number from 1 to 5: repair turns an empty value or 0.5 into 1, 6
// into 5 and 2.5 into 2. An empty or zero minimum bit rate becomes half the video rate with the
// fraction dropped, so 501 gives 250.5 and then 250. A minimum of 600 at a rate of 500 comes down
// to 500, and 200.5 becomes 200.
TEST_F(ValidatorTest, CheckAutoAdjust) {
  // These texts hold what the strict and repair messages have in common. The rows append the rest,
  // which often differs between the two modes even for the same fault.
  const std::u16string multiple = u"Auto Adjust is not supported if you stream multiple bit rates.";
  const std::u16string orbanth = u"Auto Adjust can be used only when streaming to Orbanth.";
  const std::u16string buffer = u"MaxBufferSize specified for Auto Adjust is ";
  const std::u16string either = u"For Auto Adjust, enable either DropFrames or DegradeQuality.";
  const std::u16string minimum = u"MinVideoBitrate specified for Auto Adjust ";
  const auto off = [](const EncodingProfile& p) { EXPECT_FALSE(p.autoAdjustEnabled); };
  const Case cases[] = {
      {"a valid setting", AutoAdjust([](EncodingProfile&) {}), kStrict, 0, {}},
      {"two bit rates", AutoAdjust([](EncodingProfile& p) {
         p.videoDataRates = {u"500", u"300"};
         p.outputSizes = {{u"640", u"480"}, {u"320", u"240"}};
       }),
       kRepair, 0, {multiple + u" Disabling Auto Adjust."}, off},
      {"two bit rates, strict", AutoAdjust([](EncodingProfile& p) {
         p.videoDataRates = {u"500", u"300"};
         p.outputSizes = {{u"640", u"480"}, {u"320", u"240"}};
       }),
       kStrict, 1, {multiple}},
      {"RTMP off", AutoAdjust([](EncodingProfile& p) { p.rtmpEnabled = false; }), kRepair, 0,
       {orbanth + u" Disabling Auto Adjust."}, off},
      {"RTMP off, strict", AutoAdjust([](EncodingProfile& p) { p.rtmpEnabled = false; }), kStrict, 1, {orbanth}},
      {"buffer empty", AutoAdjust([](EncodingProfile& p) { p.maxBufferSize = u""; }), kRepair, 0,
       {buffer + u"either empty or invalid. Setting it to default value of 1."},
       Field(&EncodingProfile::maxBufferSize, u"1")},
      {"buffer empty, strict", AutoAdjust([](EncodingProfile& p) { p.maxBufferSize = u""; }), kStrict, 1,
       {buffer + u"either empty or invalid"}},
      {"buffer 0.5", AutoAdjust([](EncodingProfile& p) { p.maxBufferSize = u"0.5"; }), kRepair, 0,
       {buffer + u"less than 1, which is invalid. Setting it to 1."}, Field(&EncodingProfile::maxBufferSize, u"1")},
      {"buffer 6", AutoAdjust([](EncodingProfile& p) { p.maxBufferSize = u"6"; }), kRepair, 0,
       {buffer + u"greater than 5, which is invalid. Setting it to 5."}, Field(&EncodingProfile::maxBufferSize, u"5")},
      {"buffer 6, strict", AutoAdjust([](EncodingProfile& p) { p.maxBufferSize = u"6"; }), kStrict, 1,
       {buffer + u"greater than 5, which is invalid."}},
      {"buffer 2.5", AutoAdjust([](EncodingProfile& p) { p.maxBufferSize = u"2.5"; }), kRepair, 0,
       {buffer + u"a decimal value. Truncating to its integer value i.e. 2"},
       Field(&EncodingProfile::maxBufferSize, u"2")},
      {"buffer 2.5, strict", AutoAdjust([](EncodingProfile& p) { p.maxBufferSize = u"2.5"; }), kStrict, 1,
       {buffer + u"a decimal value.Expected Integer type"}},
      {"both modes on", AutoAdjust([](EncodingProfile& p) {
         p.degradeQualityEnabled = true;
         p.minVideoBitrate = u"100";
       }),
       kRepair, 0, {either + u" Disabling DegradeQuality."},
       [](const EncodingProfile& p) { EXPECT_FALSE(p.degradeQualityEnabled); }},
      {"both modes on, strict", AutoAdjust([](EncodingProfile& p) { p.degradeQualityEnabled = true; }), kStrict, 1,
       {either + u" Both cannot be enabled at the same time."}},
      {"both modes off", AutoAdjust([](EncodingProfile& p) { p.dropFramesEnabled = false; }), kRepair, 0,
       {either + u" Enabling DropFrames."}, [](const EncodingProfile& p) { EXPECT_TRUE(p.dropFramesEnabled); }},
      {"both modes off, strict", AutoAdjust([](EncodingProfile& p) { p.dropFramesEnabled = false; }), kStrict, 1,
       {either}},
      {"minimum empty at 501", Degrade(u"501", u""), kRepair, 0,
       {minimum + u"is either empty or invalid. Setting it to 50% of your selected video bitrate value i.e. 250"},
       Field(&EncodingProfile::minVideoBitrate, u"250")},
      {"minimum empty, strict", Degrade(u"501", u""), kStrict, 1, {minimum + u"is either empty or invalid"}},
      {"minimum 0", Degrade(u"500", u"0"), kRepair, 0,
       {minimum + u"is 0, which is invalid. Setting it to equal to 50% of your selected video bitrate value i.e. 250"},
       Field(&EncodingProfile::minVideoBitrate, u"250")},
      {"minimum 0, strict", Degrade(u"500", u"0"), kStrict, 1,
       {minimum + u"is 0, which is invalid. Provide a non zero positive value that is less than your selected video "
                  u"bitrate."}},
      {"minimum above the rate", Degrade(u"500", u"600"), kRepair, 0,
       {minimum + u"must be less than or equal to the bitrate at which video is being encoded. Setting it equal to the "
                  u"video bitrate i.e. 500"},
       Field(&EncodingProfile::minVideoBitrate, u"500")},
      {"minimum above the rate, strict", Degrade(u"500", u"600"), kStrict, 1,
       {minimum + u"must be less than or equal to the bitrate at which video is being encoded."}},
      {"minimum decimal", Degrade(u"500", u"200.5"), kRepair, 0,
       {minimum + u"is a decimal value. Truncating it to its integer value i.e. 200"},
       Field(&EncodingProfile::minVideoBitrate, u"200")},
      {"minimum decimal, strict", Degrade(u"500", u"200.5"), kStrict, 1,
       {minimum + u"is a decimal value. Expected integer type"}},
  };
  for (const Case& c : cases) Run(c);
}

}  // namespace
