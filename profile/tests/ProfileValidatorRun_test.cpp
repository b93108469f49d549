// Runs from its own program folder, whose configuration file allows the stream prefix "mp3".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "profile/OptionTables.h"
#include "profile/tests/ValidatorCases.h"

using namespace validatortest;

namespace {

auto Restart(const char16_t* days, const char16_t* hours, const char16_t* minutes) {
  return [=](EncodingProfile& p) {
    p.restartIntervalSet = true;
    p.restartDays = days;
    p.restartHours = hours;
    p.restartMinutes = minutes;
  };
}

// Joins the three fields with commas so that one comparison covers them and an empty field stays
// visible, as in "3,,45".
auto RestartIs(const char16_t* expected) {
  return [=](const EncodingProfile& p) {
    EXPECT_EQ(Utf16ToUtf8(p.restartDays + u"," + p.restartHours + u"," + p.restartMinutes), Utf16ToUtf8(expected));
  };
}

// An empty part is accepted and left empty, but a malformed or excessive one spoils the whole
// interval: repair sets days, hours and minutes to 0, even when only the minutes were wrong. ".5"
// is recognised as a decimal without a leading digit and gets its own message, yet it is not
// truncated as decimals are in other checks.
TEST_F(ValidatorTest, CheckRestartInterval) {
  const std::u16string incorrect = u"Value provided under restartinterval tag is incorrect";
  const std::u16string decimal = u"Decimal Values provided under restartinterval tag";
  const Case cases[] = {
      {"3, empty, 45", Restart(u"3", u"", u"45"), kStrict, 0, {}, RestartIs(u"3,,45")},
      {"minutes 120", Restart(u"3", u"", u"120"), kRepair, 0, {incorrect + u". Disabling Automatic Restart Feature"},
       RestartIs(u"0,0,0")},
      {"minutes 120, strict", Restart(u"3", u"", u"120"), kStrict, 1, {incorrect}},
      {"days x", Restart(u"x", u"1", u"1"), kStrict, 1, {incorrect}},
      {"days .5", Restart(u".5", u"", u""), kRepair, 0, {decimal + u". Disabling Automatic Restart Feature"},
       RestartIs(u"0,0,0")},
      {"days .5, strict", Restart(u".5", u"", u""), kStrict, 1, {decimal + u". Expected Integer type."}},
  };
  for (const Case& c : cases) Run(c);
}

auto Reconnect(const char16_t* attempts, const char16_t* interval) {
  return [=](EncodingProfile& p) {
    p.reconnectIntervalSet = true;
    p.reconnectAttempts = attempts;
    p.reconnectInterval = interval;
  };
}

auto ReconnectIs(const char16_t* attempts, const char16_t* interval) {
  return [=](const EncodingProfile& p) {
    EXPECT_EQ(Utf16ToUtf8(p.reconnectAttempts), Utf16ToUtf8(attempts));
    EXPECT_EQ(Utf16ToUtf8(p.reconnectInterval), Utf16ToUtf8(interval));
  };
}

// Zero and negative numbers are not errors here: they bring a warning in both modes, and strict
// mode still expects 0. Text that is not a number is an error, which repair answers with empty
// attempts and an interval of 5. Twenty digits count as incorrect, unlike in the file limits,
// where such a number is too large. Two empty fields pass without a message.
TEST_F(ValidatorTest, CheckReconnect) {
  const std::u16string warning =
      u"Value of re-connection attempts or re-connection interval is either negative or 0. LVQE will not attempt "
      u"re-connection if connection to OBQ breaks during encoding.";
  // Two repairs are reported in one message with nothing between them, so the row lists a single
  // string and not two.
  const std::u16string both =
      u"Value for Reconnection Attempts is incorrect. Setting it to defaultValue for Reconnection Interval is "
      u"incorrect. Setting it to default value of 5 seconds";
  const Case cases[] = {
      {"3 and 10", Reconnect(u"3", u"10"), kStrict, 0, {}},
      {"both empty", Reconnect(u"", u""), kStrict, 0, {}},
      {"x and y", Reconnect(u"x", u"y"), kRepair, 0, {both}, ReconnectIs(u"", u"5")},
      {"x and y, strict", Reconnect(u"x", u"y"), kStrict, 1,
       {u"Value provided under reconnectinterval tag is incorrect"}},
      {"twenty digits", Reconnect(u"99999999999999999999", u"10"), kRepair, 0,
       {u"Value for Reconnection Attempts is incorrect. Setting it to default"}, ReconnectIs(u"", u"10")},
      {"attempts 0, strict", Reconnect(u"0", u"10"), kStrict, 0, {warning}},
      {"attempts 0, repair", Reconnect(u"0", u"10"), kRepair, 0, {warning}},
      {"negative interval", Reconnect(u"3", u"-1"), kStrict, 0, {warning}},
      {"decimal attempts", Reconnect(u"2.5", u"10"), kRepair, 0,
       {u"Decimal value provided for Reconnection Attempts. Truncating to its integer value i.e. 2"},
       ReconnectIs(u"2", u"10")},
      {"decimal interval, strict", Reconnect(u"2", u"1.5"), kStrict, 1,
       {u"Decimal value provided for Reconnection Interval. Expected Integer type."}},
  };
  for (const Case& c : cases) Run(c);
}

// Keys are compared with regard to case, so "author" and "Author" both stay. The second "author"
// goes as a duplicate, "duration" as a standard item and the empty key as blank, which leaves two
// of five entries. The first of two equal keys wins, hence the expected values 1 and 2.
TEST_F(ValidatorTest, CheckMetadata) {
  const std::u16string text =
      u"Invalid metadata item/items given in profile. The metadata item/items are either blank or duplicate or are a "
      u"standard metadata item.";
  const auto entries = [](EncodingProfile& p) {
    p.metadataEntries = {{u"author", u"1"}, {u"Author", u"2"}, {u"author", u"3"}, {u"duration", u"4"}, {u"", u"5"}};
  };
  const Case cases[] = {
      {"repair", entries, kRepair, 0, {text + u" Removed invalid metadata items"},
       [](const EncodingProfile& p) {
         // A wrong size ends the check here, so the lines below do not index past the end of the
         // list.
         ASSERT_EQ(p.metadataEntries.size(), 2u);
         EXPECT_EQ(p.metadataEntries[0].value, u"1");
         EXPECT_EQ(p.metadataEntries[1].value, u"2");
       }},
      {"strict", entries, kStrict, 1, {text}},
      {"distinct keys", [](EncodingProfile& p) { p.metadataEntries = {{u"author", u"a"}, {u"show", u"b"}}; }, kStrict,
       0, {}},
  };
  for (const Case& c : cases) Run(c);
}

auto Rtmp(const char16_t* url, const char16_t* stream, std::vector<std::u16string> rates = {u"500"}) {
  return [=](EncodingProfile& p) {
    p.rtmpEnabled = true;
    p.rtmpUrl = url;
    p.rtmpStream = stream;
    p.videoDataRates = rates;
    // Each rate gets its own output size, so that the lists agree in length and only the stream
    // names are at fault.
    p.outputSizes.assign(rates.size(), OutputSize{u"320", u"240"});
  };
}

auto StreamIs(const char16_t* expected) {
  return [=](const EncodingProfile& p) { EXPECT_EQ(Utf16ToUtf8(p.rtmpStream), Utf16ToUtf8(expected)); };
}

// Names are separated by semicolons and each is checked, so "a;b*" fails on its second one. A
// colon is allowed once, after a known prefix in either case: "MP3:abc" passes, "abc:" and
// "flv:a:b" do not. With fewer names than rates, repair takes the first name and adds %I, placing
// it before a query, so "cam?token=1" becomes "cam%I?token=1". A semicolon at the end does not
// count as another name, and a single name without a semicolon is not counted against the rates.
TEST_F(ValidatorTest, CheckRtmpOutput) {
  const std::u16string special =
      u"Special characters in stream name(\\ * \" < > |) are not allowed. Colon(:) is allowed only with prefixes like "
      u"\"flv:\", \"mp4:\", \"raw:\" or \"mp3:\"";
  const std::u16string fewer =
      u"The number of stream names provided is less than the number of streams being published.";
  const std::vector<std::u16string> three = {u"500", u"300", u"200"};
  const char16_t* url = u"rtmp://127.0.0.1/live";
  const Case cases[] = {
      {"one name", Rtmp(url, u"live  "), kStrict, 0, {}, StreamIs(u"live")},
      {"mp4:abc", Rtmp(url, u"mp4:abc"), kStrict, 0, {}},
      {"MP3:abc from the configuration file", Rtmp(url, u"MP3:abc"), kStrict, 0, {}},
      {"rtmp:abc", Rtmp(url, u"rtmp:abc"), kRepair, 0, {special + u". Changing stream name to livestream%I"},
       StreamIs(u"livestream%I")},
      {"rtmp:abc, strict", Rtmp(url, u"rtmp:abc"), kStrict, 1, {special + u". Please enter valid stream name."}},
      {"flv:a:b", Rtmp(url, u"flv:a:b"), kStrict, 1, {special + u". Please enter valid stream name."}},
      {"abc:", Rtmp(url, u"abc:"), kStrict, 1, {special + u". Please enter valid stream name."}},
      {"a bad second name", Rtmp(url, u"a;b*"), kStrict, 1, {special + u". Please enter valid stream name."}},
      {"empty URL", Rtmp(u"", u"live"), kRepair, 0,
       {u"Value provided for Primary Streaming Server is empty. Setting it to rtmp://localhost/live"},
       [](const EncodingProfile& p) { EXPECT_EQ(p.rtmpUrl, DefaultServerUrl); }},
      {"empty URL, strict", Rtmp(u"", u"live"), kStrict, 1, {u"Value provided for Primary Streaming Server is empty"}},
      {"blank stream", Rtmp(url, u"   "), kRepair, 0, {u"Stream name is empty. Setting it to livestream%I"},
       StreamIs(u"livestream%I")},
      {"blank stream, strict", Rtmp(url, u""), kStrict, 1, {u"Stream name is empty"}},
      {"two names for three rates", Rtmp(url, u"live1;live2", three), kRepair, 0,
       {fewer + u" Changing stream name to parameterized name live1%I"}, StreamIs(u"live1%I")},
      {"two names for three rates, strict", Rtmp(url, u"live1;live2", three), kStrict, 1,
       {fewer + u" Please provide names for all the streams being published, or use parameterized stream name"}},
      {"a query kept", Rtmp(url, u"cam?token=1;cam2", three), kRepair, 0,
       {fewer + u" Changing stream name to parameterized name cam%I?token=1"}, StreamIs(u"cam%I?token=1")},
      {"three names", Rtmp(url, u"a;b;c;", three), kStrict, 0, {}},
      {"one name without a list is not counted", Rtmp(url, u"live", three), kStrict, 0, {}},
  };
  for (const Case& c : cases) Run(c);
}

auto Zooms(const char16_t* input, const char16_t* output) {
  return [=](EncodingProfile& p) {
    // Both previews are switched on so that each row passes through the two zoom checks, even when
    // only one value is wrong.
    p.inputPreviewSet = p.outputPreviewSet = true;
    p.inputZoom = input;
    p.outputZoom = output;
  };
}

auto ZoomsAre(const char16_t* input, const char16_t* output) {
  return [=](const EncodingProfile& p) {
    EXPECT_EQ(Utf16ToUtf8(p.inputZoom), Utf16ToUtf8(input));
    EXPECT_EQ(Utf16ToUtf8(p.outputZoom), Utf16ToUtf8(output));
  };
}

// The percent sign is required, so "150" is refused as incorrect although the number is in range.
// The bounds 25% and 400% are themselves accepted. Repair does not move a value to the nearest
// bound: 24% becomes 100%. A decimal is truncated and keeps its sign, so 150.5% gives 150%, and
// twenty digits are reported as out of range.
TEST_F(ValidatorTest, CheckZoom) {
  const std::u16string range = u" is either less than 25% or greater than 400%, which is not supported.";
  const Case cases[] = {
      {"400% and 25%", Zooms(u"400%", u"25%"), kStrict, 0, {}, ZoomsAre(u"400%", u"25%")},
      {"150 without %", Zooms(u"150", u"100%"), kRepair, 0,
       {u"Value provided for Zoom In is empty or incorrect. Setting it to 100%"}, ZoomsAre(u"100%", u"100%")},
      {"150 without %, strict", Zooms(u"150", u"100%"), kStrict, 1,
       {u"Value provided for Zoom In is empty or incorrect"}},
      {"24% out", Zooms(u"100%", u"24%"), kRepair, 0,
       {u"Value provided for Zoom Out" + range + u" Setting it to default value of 100%"}, ZoomsAre(u"100%", u"100%")},
      {"24% out, strict", Zooms(u"100%", u"24%"), kStrict, 1, {u"Value provided for Zoom Out" + range}},
      {"150.5%", Zooms(u"150.5%", u"100%"), kRepair, 0,
       {u"Decimal value provided for Zoom In. Truncating to its integer value i.e. 150%"}, ZoomsAre(u"150%", u"100%")},
      {"150.5%, strict", Zooms(u"150.5%", u"100%"), kStrict, 1,
       {u"Decimal value provided for Zoom In. Expected Integer type."}},
      {"twenty digits", Zooms(u"99999999999999999999%", u"100%"), kStrict, 1, {u"Value provided for Zoom In" + range}},
  };
  for (const Case& c : cases) Run(c);
}

TEST_F(ValidatorTest, CheckLog) {
  // The video folder under the test home is what repair is expected to put in place of a missing
  // log directory.
  const std::u16string videos = Utf8ToUtf16((home.Path() / "Videos").string());
  const std::u16string existing = Utf8ToUtf16(home.Path().string());
  // Level and directory are taken by value and copied into the inner closure, which runs after
  // this call has returned.
  const auto log = [](std::u16string level, std::u16string directory) {
    return [=](EncodingProfile& p) {
      p.logSet = true;
      p.logLevel = level;
      p.logDirectory = directory;
    };
  };
  const auto directoryIs = [](std::u16string expected) {
    return [=](const EncodingProfile& p) { EXPECT_EQ(Utf16ToUtf8(p.logDirectory), Utf16ToUtf8(expected)); };
  };
  const std::u16string missing = existing + u"/missing";
  // An empty directory is accepted, but one that is given has to exist and be a folder. A
  // malformed level falls back to 100 in repair mode.
  const Case cases[] = {
      {"level and folder", log(u"5", existing), kStrict, 0, {}},
      {"no folder", log(u"5", u""), kStrict, 0, {}},
      {"a missing folder", log(u"5", missing), kRepair, 0,
       {u"Path provided for Log File Directory does not exist. Setting log directory same as My Videos directory by "
        u"default"},
       directoryIs(videos)},
      {"a missing folder, strict", log(u"5", missing), kStrict, 1,
       {u"Path provided for Log File Directory does not exist"}},
      {"a file, not a folder", log(u"5", existing + u"/file"), kStrict, 1,
       {u"Path provided for Log File Directory does not exist"}},
      {"level x", log(u"x", u""), kRepair, 0, {u"Value provided for Log Level is empty or incorrect. Setting it to 100"},
       [](const EncodingProfile& p) { EXPECT_EQ(p.logLevel, u"100"); }},
      {"level 2.5, strict", log(u"2.5", u""), kStrict, 1, {u"Decimal value provided for Log Level. Expected Integer type."}},
  };
  // The file has to exist before the rows run. Without it, the row for a file in place of a folder
  // would only repeat the one for a missing path. The temporary stream is closed at the end of
  // this statement, so the file is complete by then.
  std::ofstream(home.Path() / "file") << "x";
  for (const Case& c : cases) Run(c);
}

}  // namespace
