/*
 * Tests how the validator treats the output file: the expansion of placeholders in its name, the
 * checks of its path, characters and extension, and the limits by size and duration. The expansion
 * test calls the validator directly, while the other two run tables of cases in strict or repair
 * mode. Their rows are built from File, which turns file output on, sets the path and then applies
 * further changes, so Size and Duration are only File with a valid name and one limit. The fixture
 * supplies a real folder, because a path is accepted only if its directory exists.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "profile/tests/ValidatorCases.h"

using namespace validatortest;

namespace {

// The extra changes are applied after the path is set and do nothing by default. The closure owns
// copies of the path and the function, so temporaries such as the result of Home can be passed in.
auto File(std::u16string path, std::function<void(EncodingProfile&)> more = [](EncodingProfile&) {}) {
  return [=](EncodingProfile& p) {
    p.fileEnabled = true;
    p.filePath = path;
    more(p);
  };
}

auto PathIs(std::u16string expected) {
  return [=](const EncodingProfile& p) { EXPECT_EQ(Utf16ToUtf8(p.filePath), Utf16ToUtf8(expected)); };
}

void H264(EncodingProfile& p) {
  p.videoFormat = kVideoFormatH264;
  // A high level leaves ample room for the size and bit rate of the profile, so these rows expect
  // messages about the file alone.
  p.h264Advanced.SetLevel(5.1f);
}

// A limit also changes how the name is judged: a date and time stamp is then counted as part of
// it, and the messages say so. The value 100 is itself accepted, as the first row of
// CheckFileLimits shows.
void SizeLimit(EncodingProfile& p) {
  p.limitBySizeEnabled = true;
  p.limitSize = u"100";
}

const std::u16string kQuote = u"\"";

class FileCheckTest : public ValidatorTest {
 protected:
  void SetUp() override {
    // The base set-up runs first and the folder is added to what it prepared. "rec" is the
    // directory that exists for these tests, while "none" must not be created, since rows use it
    // as the missing one.
    ValidatorTest::SetUp();
    std::filesystem::create_directories(home.Path() / "rec");
  }
  // Joins the name to the home folder as it stands, so Home("rec/") keeps its trailing slash and
  // gives a path with a folder but no file name.
  std::u16string Home(const std::string& name) const { return Utf8ToUtf16((home.Path() / name).string()); }
};

TEST_F(FileCheckTest, ExpandsEveryPlaceholderInBothCases) {
  EncodingProfile profile;
  MakeValid(profile);
  profile.videoDataRates = {u"500", u"300"};
  profile.outputSizes = {{u"640", u"480"}, {u"320", u"240"}};
  profile.audioDataRate = u"64";
  profile.filePath = u"%V%v_%F%f_%A%a_%S%s_%B%b_%I%i.flv";
  struct Expansion {
    int index;
    const char16_t* expected;
  };
  const Expansion expansions[] = {
      {0, u"500500_640x480640x480_6464_4410044100_564564_11.flv"},
      {1, u"300300_320x240320x240_6464_4410044100_364364_22.flv"},
  };
  for (const Expansion& e : expansions) {
    ProfileValidator validator(&profile);
    EXPECT_EQ(Utf16ToUtf8(validator.ExpandFileNameTemplate(e.index)), Utf16ToUtf8(e.expected));
  }
  // Video only: %B is the video rate alone and the audio tags stay.
  profile.audioEnabled = false;
  profile.filePath = u"%A_%B";
  // Index 1 picks the rate 300, and with audio off the 64 is no longer added, where the loop above
  // expected 364.
  EXPECT_EQ(ProfileValidator(&profile).ExpandFileNameTemplate(1), u"%A_300");
}

// The fallback name is sample.f4v for H.264 and sample.flv otherwise, without a folder. Spaces
// around a name are removed even in strict mode and without a message. The extension is compared
// without regard to case, so SHOW.FLV passes, and a wrong one is replaced while the rest of the
// name stays: show.F4V becomes show.flv.
TEST_F(FileCheckTest, CheckFileOutput) {
  const std::u16string invalid = u"FileName to save encoded data is invalid. The absolute path of file is invalid, the "
                                 u"filename contains more than 255 characters";
  const std::u16string tail = u", or the directory you are trying to store the file into does not already exist.";
  const std::u16string offStrict = invalid + u", the filename contains invalid characters(/:?*<>\"|)" + tail;
  const std::u16string onStrict =
      invalid + u"(including date_timestamp), the filename contains invalid characters(/:?*<>\"|)" + tail;
  const std::u16string characters = u"FileName to save encoded data contains invalid characters(/:?*<>\"|).";
  const std::u16string extension = u"Name of the file to which encoded video is to be saved, has wrong extension.";
  const std::u16string empty = u"Name of the file to which encoded data is to be saved, is empty. Using default filename, ";
  // 240 characters once resolved: the home folder, "/", and a name that fills the rest.
  const std::size_t homeLength = home.Path().string().size() + 1;
  // The 4 stands for the length of ".flv". With a home path of 20 characters, homeLength is 21 and
  // 215 letters are added: 21 + 215 + 4 = 240. That is under the limit of 255, but no longer once
  // the stamp of a size limit is counted. The home path may have at most 235 characters, or the
  // unsigned subtraction wraps around.
  const std::u16string long240 = Home(std::string(240 - homeLength - 4, 'a') + ".flv");
  const auto twoStreams = [](EncodingProfile& p) {
    p.videoDataRates = {u"500", u"300"};
    p.outputSizes = {{u"640", u"480"}, {u"320", u"240"}};
    p.audioChannels = kChannelsMono;
    // Together with the two video rates this gives the 564 and 364 that the names are expected to
    // contain.
    p.audioDataRate = u"64";
  };
  const Case cases[] = {
      {"two streams into an existing folder", File(Home("rec/show_%I_%B.flv"), twoStreams), kStrict, 0, {},
       [&](const EncodingProfile&) {
         // The validator takes a profile it may change: expand from a second one made the same way.
         EncodingProfile profile;
         MakeValid(profile);
         // File only returns a closure; the second pair of parentheses applies it. MakeValid has
         // to come first, as the closure changes just a few fields and relies on the others being
         // filled in.
         File(Home("rec/show_%I_%B.flv"), twoStreams)(profile);
         ProfileValidator validator(&profile);
         EXPECT_EQ(validator.ExpandFileNameTemplate(0), Home("rec/show_1_564.flv"));
         EXPECT_EQ(validator.ExpandFileNameTemplate(1), Home("rec/show_2_364.flv"));
       }},
      {"a relative name into the video folder", File(u"show_%I.flv"), kStrict, 0, {}},
      {"a missing folder, strict", File(Home("none/show.flv")), kStrict, 1, {offStrict}},
      {"a missing folder, repair", File(Home("none/show.flv")), kRepair, 0,
       {offStrict + u" Using default filename, sample.flv"}, PathIs(u"sample.flv")},
      {"a missing folder with H.264", File(Home("none/show.f4v"), H264), kRepair, 0,
       {offStrict + u" Using default filename, " + kQuote + u"sample.f4v" + kQuote}, PathIs(u"sample.f4v")},
      {"a missing folder with a limit, strict", File(Home("none/show.flv"), SizeLimit), kStrict, 1, {onStrict}},
      {"a missing folder with a limit, repair", File(Home("none/show.flv"), SizeLimit), kRepair, 0,
       {invalid + u"(appending date_timestamp), the filename contains invalid characters(/?*<>|)" + tail +
        u" Using default filename, " + kQuote + u"sample.flv" + kQuote},
       PathIs(u"sample.flv")},
      {"a missing folder with a limit and H.264", File(Home("none/show.f4v"), [](EncodingProfile& p) {
         H264(p);
         SizeLimit(p);
       }),
       kRepair, 0, {onStrict + u" Using default filename, " + kQuote + u"sample.f4v" + kQuote}, PathIs(u"sample.f4v")},
      {"240 characters", File(long240), kStrict, 0, {}},
      {"240 characters with a limit", File(long240, SizeLimit), kStrict, 1, {onStrict}},
      {"a folder only", File(Home("rec/")), kStrict, 1, {offStrict}},
      {"empty, strict", File(u""), kStrict, 1, {u"Name of the file to which encoded video is to be saved, is empty"}},
      {"empty, VP6", File(u""), kRepair, 0, {empty + kQuote + u"sample.flv" + kQuote}, PathIs(u"sample.flv")},
      {"empty, H.264", File(u"", H264), kRepair, 0, {empty + kQuote + u"sample.f4v" + kQuote}, PathIs(u"sample.f4v")},
      {"invalid characters, strict", File(u"a?b.flv"), kStrict, 1, {characters}},
      {"invalid characters, VP6", File(u"a?b.flv"), kRepair, 0,
       {characters + u" Using default filename," + kQuote + u"sample.flv" + kQuote}, PathIs(u"sample.flv")},
      {"invalid characters, H.264", File(u"a|b.f4v", H264), kRepair, 0,
       {characters + u" Using default filename, " + kQuote + u"sample.f4v" + kQuote}, PathIs(u"sample.f4v")},
      {"spaces around", File(u"  show.flv  "), kStrict, 0, {}, PathIs(u"show.flv")},
      {"backslashes", File(Home("rec\\show.flv")), kStrict, 0, {}},
      {"show.flv with H.264, strict", File(u"show.flv", H264), kStrict, 1, {extension + u" It should be .f4v"}},
      {"show.flv with H.264", File(u"show.flv", H264), kRepair, 0, {extension + u" Changing the extension to .f4v"},
       PathIs(u"show.f4v")},
      {"show.f4v with VP6", File(u"show.F4V"), kRepair, 0, {extension + u" Changing the extension to .flv"},
       PathIs(u"show.flv")},
      {"SHOW.FLV", File(u"SHOW.FLV"), kStrict, 0, {}},
  };
  for (const Case& c : cases) Run(c);
}

// The name is one that passes by itself, so a message in these rows can only come from the limit.
auto Size(const char16_t* size) {
  return File(u"show.flv", [=](EncodingProfile& p) {
    p.limitBySizeEnabled = true;
    p.limitSize = size;
  });
}

auto Duration(const char16_t* hours, const char16_t* minutes) {
  return File(u"show.flv", [=](EncodingProfile& p) {
    p.limitByDurationEnabled = true;
    p.limitHours = hours;
    p.limitMinutes = minutes;
  });
}

// Checks both limits, including the one a row did not touch. The size rows therefore expect hours
// 1 and minutes 0, and the duration rows expect size 10, which are the values the profile starts
// with.
auto LimitsAre(bool size, const char16_t* sizeText, bool duration, const char16_t* hours, const char16_t* minutes) {
  return [=](const EncodingProfile& p) {
    EXPECT_EQ(p.limitBySizeEnabled, size);
    EXPECT_EQ(Utf16ToUtf8(p.limitSize), Utf16ToUtf8(sizeText));
    EXPECT_EQ(p.limitByDurationEnabled, duration);
    EXPECT_EQ(Utf16ToUtf8(p.limitHours + u":" + p.limitMinutes), Utf16ToUtf8(std::u16string(hours) + u":" + minutes));
  };
}

// Values that are too large are cut to the maximum and the limit stays on: 99999 MB, 999 hours, 59
// minutes. A decimal is truncated first and then tested, so 100000.5 becomes 100000 and then
// 99999, while 0.5 becomes 0 and turns the limit off. Twenty digits do not fit in 64 bits but
// still count as too large, not as malformed. When a limit is turned off for an empty or malformed
// value, the text is left as it was, as with the minutes "x". Zero hours or zero minutes are fine
// unless both are zero.
TEST_F(FileCheckTest, CheckFileLimits) {
  const std::u16string size = u"Value provided for Limit by Size ";
  const std::u16string sizeDecimal = u"Decimal Value provided for Limit by Size.";
  const std::u16string hours = u"Hours limit for Limit by Duration is ";
  const std::u16string minutes = u"Minutes limit for Limit by Duration is ";
  const std::u16string zero = u"Both Hours and Minutes limit for Limit by Duration is equal to 0, which is invalid.";
  const Case cases[] = {
      {"size 100", Size(u"100"), kStrict, 0, {}, LimitsAre(true, u"100", false, u"1", u"0")},
      {"size 0, strict", Size(u"0"), kStrict, 1, {size + u"is 0, which is invalid."}},
      {"size 0", Size(u"0"), kRepair, 0, {size + u"is 0, which is invalid. Disabling Limit by Size feature."},
       LimitsAre(false, u"0", false, u"1", u"0")},
      {"size 100000", Size(u"100000"), kRepair, 0,
       {size + u"is greater than 99999 MB, which is invalid. Setting value of Limit by size to 99999 MB."},
       LimitsAre(true, u"99999", false, u"1", u"0")},
      {"size of twenty digits, strict", Size(u"99999999999999999999"), kStrict, 1,
       {size + u"is greater than 99999 MB, which is invalid."}},
      {"size 2.5", Size(u"2.5"), kRepair, 0, {sizeDecimal + u" Truncating it to its integer value i.e. 2"},
       LimitsAre(true, u"2", false, u"1", u"0")},
      {"size 2.5, strict", Size(u"2.5"), kStrict, 1, {sizeDecimal + u" Expected Integer Type"}},
      {"size 0.5", Size(u"0.5"), kRepair, 0,
       {sizeDecimal + u" After truncating it to its integer value, it becomes 0, which is invalid. Disabling Limit by "
                      u"Size feature."},
       LimitsAre(false, u"0", false, u"1", u"0")},
      {"size 100000.5", Size(u"100000.5"), kRepair, 0,
       {sizeDecimal + u" After truncating it to its integer value, the value exceeds the maximum value of 99999 MB. "
                      u"Setting the value of Limit by size to 99999 MB."},
       LimitsAre(true, u"99999", false, u"1", u"0")},
      {"size empty", Size(u""), kRepair, 0,
       {size + u"is either empty or incorrect. Disabling the Limit by Size feature."},
       LimitsAre(false, u"", false, u"1", u"0")},
      {"2 hours 30", Duration(u"2", u"30"), kStrict, 0, {}, LimitsAre(false, u"10", true, u"2", u"30")},
      {"hours 1000", Duration(u"1000", u"0"), kRepair, 0,
       {hours + u"greater than 999, which is invalid. Setting it to value of 999 Hours"},
       LimitsAre(false, u"10", true, u"999", u"0")},
      {"hours 1000, strict", Duration(u"1000", u"0"), kStrict, 1,
       {hours + u"greater than 999 Hours, which is invalid."}},
      {"hours 1000.5", Duration(u"1000.5", u"0"), kRepair, 0,
       {hours + u"a decimal value. After truncating it to its integer value, the value exceeds the maximum of 999 "
                u"Hours. Setting the hours limit for Limit by duration to 999 Hours."},
       LimitsAre(false, u"10", true, u"999", u"0")},
      {"minutes 75", Duration(u"1", u"75"), kRepair, 0,
       {minutes + u"greater than 59, which is invalid. Setting it to value of 59"},
       LimitsAre(false, u"10", true, u"1", u"59")},
      {"minutes 75, strict", Duration(u"1", u"75"), kStrict, 1, {minutes + u"greater than 59, which is invalid."}},
      {"minutes 75.5", Duration(u"1", u"75.5"), kRepair, 0,
       {minutes + u"a decimal value. On truncating it to its integer value i.e. 75, the value exceeds the maximum value "
                  u"of 59. Setting the minutes limit to 59"},
       LimitsAre(false, u"10", true, u"1", u"59")},
      {"minutes 30.5", Duration(u"1", u"30.5"), kRepair, 0,
       {minutes + u"a decimal value. Truncating it to its integer value i.e. 30"},
       LimitsAre(false, u"10", true, u"1", u"30")},
      {"minutes x", Duration(u"1", u"x"), kRepair, 0,
       {minutes + u"either empty or incorrect. Disabling the Limit by Duration feature."},
       LimitsAre(false, u"10", false, u"1", u"x")},
      {"hours empty, strict", Duration(u"", u"5"), kStrict, 1, {hours + u"either empty or incorrect."}},
      {"both 0", Duration(u"0", u"0"), kRepair, 0, {zero + u" Disabling the Limit by Duration feature."},
       LimitsAre(false, u"10", false, u"0", u"0")},
      {"both 0, strict", Duration(u"0", u"0"), kStrict, 1, {zero}},
  };
  for (const Case& c : cases) Run(c);
}

}  // namespace
