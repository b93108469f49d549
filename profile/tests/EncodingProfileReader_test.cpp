/*
 * Checks loading of encoding profiles: what survives a save and reload, how single elements are
 * read, which encodings and root names are accepted, and what a failed load leaves behind. The
 * fixture writes bytes to a file in a test folder, points its profile at it and loads. Whole
 * records are compared through Dump, usually against one filled by FillEveryField or one that was
 * reset. Tests load repeatedly into the same profile, so they also depend on each load starting
 * from a clean record.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "media/framework/testsupport/TestFolder.h"
#include "platform/win32/WideString.h"
#include "profile/EncodingProfile.h"
#include "profile/ProfileCodes.h"
#include "profile/tests/ProfileFixtures.h"

using namespace profiletest;

namespace {

// The build supplies this folder; it holds the full profile in UTF-16 and UTF-8.
const std::string kData = PROFILE_TEST_DATA;

class EncodingProfileReaderTest : public ::testing::Test {
 protected:
  // Loads the bytes as a profile file; the result, with caption and message.
  HRESULT LoadBytes(const std::string& bytes) {
    // The same file is overwritten by each load within a test.
    const std::string path = (folder.Path() / "profile.xml").string();
    WriteBytes(path, bytes);
    profile.SetPath(Utf8ToUtf16(path));
    // A marker instead of empty texts, so a test can tell a load that wrote nothing from one that
    // wrote an empty text.
    caption = message = u"untouched";
    return profile.LoadFromFile(caption, message);
  }
  // A UTF-8 profile whose root holds body.
  HRESULT Load(const std::string& body, const char* root = "lumivex_profile") {
    // The declaration names no encoding, which XML reads as UTF-8. The root name goes into both
    // tags, so a test can change it without breaking the XML.
    return LoadBytes(std::string("<?xml version=\"1.0\"?>\n<") + root + ">" + body + "</" + root + ">\n");
  }

  lvtest::TestFolder folder;
  EncodingProfile profile;
  std::u16string caption, message;
};

// Save, load: every field comes back except those the format does not keep, each named here.
TEST_F(EncodingProfileReaderTest, RoundTripKeepsEveryValueButTheListedOnes) {
  // The change is made to the saved profile and to the expected one; expected then adjusts only
  // what does not survive. An empty expected therefore means that the changed value itself comes
  // back. Unknown channels and audio format fit that too, since leaving their elements out also
  // reads as unknown. The log level -5 becomes 100 on saving, as the reading rules below show that
  // loading keeps the text as written.
  struct Case {
    const char* what;
    std::function<void(EncodingProfile&)> change;     // made before saving
    std::function<void(EncodingProfile&)> expected;   // how it reads back
  } cases[] = {
      {"every field set", [](EncodingProfile&) {}, [](EncodingProfile&) {}},
      {"restart and reconnect are always written",
       [](EncodingProfile& p) { p.restartIntervalSet = p.reconnectIntervalSet = false; },
       [](EncodingProfile& p) {
         // With the flags off the numbers are lost, but the elements are still there, so the flags
         // themselves read back as on.
         p.restartDays = p.restartHours = p.restartMinutes = p.reconnectAttempts = p.reconnectInterval = u"";
       }},
      {"unknown channels and audio format are not written",
       [](EncodingProfile& p) { p.audioChannels = kChannelsUnknown, p.audioFormat = kAudioFormatUnknown; },
       [](EncodingProfile&) {}},
      {"an unknown video format comes back as H.264",
       [](EncodingProfile& p) { p.videoFormat = kVideoFormatUnknown; },
       [](EncodingProfile& p) {
         // Once the format reads as H.264, the VP6 settings are expected at their reset values.
         p.videoFormat = kVideoFormatH264;
         p.vp6Advanced.Reset();
       }},
      {"the log level comes back as 100 or 0", [](EncodingProfile& p) { p.logLevel = u"-5"; },
       [](EncodingProfile& p) { p.logLevel = u"100"; }},
      {"texts of white space come back empty", [](EncodingProfile& p) { p.videoDevice = p.rtmpStream = u"  \t "; },
       [](EncodingProfile& p) { p.videoDevice = p.rtmpStream = u""; }},
      {"spaces around a value stay", [](EncodingProfile& p) { p.videoDevice = u" cam "; }, [](EncodingProfile&) {}},
      {"H.264 advanced names", [](EncodingProfile& p) {
         p.videoFormat = kVideoFormatH264;
         p.h264Advanced.SetLevel(1.6f);
         p.h264Advanced.SetProfile(1);
         p.h264Advanced.SetKeyframeFrequency(0);
       },
       [](EncodingProfile& p) { p.vp6Advanced.Reset(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EncodingProfile original;
    FillEveryField(original);
    c.change(original);
    original.SetPath(Utf8ToUtf16((folder.Path() / "round.xml").string()));
    ASSERT_EQ(original.SaveToFile(), S_OK);

    // Filled and changed separately instead of copied from the original, so anything saving might
    // do to its own object cannot slip into the expectation.
    EncodingProfile expected;
    FillEveryField(expected);
    c.change(expected);
    c.expected(expected);
    // Set for all cases: the file carries this root name and both interval elements, whatever the
    // original held.
    expected.rootElementName = u"lumivex_profile";
    expected.restartIntervalSet = expected.reconnectIntervalSet = true;

    // A fresh object, so a value can only have come from the file.
    EncodingProfile loaded;
    loaded.SetPath(original.profilePath);
    std::u16string title, text;
    ASSERT_EQ(loaded.LoadFromFile(title, text), S_OK);
    // Only what Dump puts out is compared; a field it leaves out would not be checked here.
    EXPECT_EQ(Dump(loaded), Dump(expected));
  }
}

// One XML fragment for inside the root, and the checks to run on the loaded profile.
struct ReaderCase {
  const char* what;
  std::string body;
  std::function<void(const EncodingProfile&)> check;
};

TEST_F(EncodingProfileReaderTest, ReadingRules) {
  // Several cases show that an element's presence counts rather than its text: preserve_aspect
  // holding "false" and deinterlace holding "no" both read as on. Others show that values keep
  // their reset state when their element is missing.
  const ReaderCase cases[] = {
      {"a capture element with a capital C is ignored",
       "<Capture><video><device>cam</device></video></Capture>",
       [](const EncodingProfile& p) { EXPECT_FALSE(p.videoEnabled); EXPECT_EQ(p.videoDevice, u""); }},
      {"the first of two elements counts",
       "<preset><name>one</name><name>two</name></preset>",
       [](const EncodingProfile& p) { EXPECT_EQ(p.presetName, u"one"); }},
      {"formats ignore case, channels do not",
       "<capture><audio><channels>ps</channels></audio></capture>"
       "<encode><video><format>vp6</format></video><audio><format>he-aac</format></audio></encode>",
       [](const EncodingProfile& p) {
         // "vp6" and "he-aac" match whatever their case, but "ps" does not match PS and leaves the
         // channels unknown. Video is on although only the encode part mentions it.
         EXPECT_EQ(p.videoFormat, kVideoFormatVP6);
         EXPECT_EQ(p.audioFormat, kAudioFormatHeAac);
         EXPECT_EQ(p.audioChannels, kChannelsUnknown);
         EXPECT_TRUE(p.videoEnabled);
         EXPECT_TRUE(p.audioEnabled);
       }},
      {"channels PS and a format that is no name",
       "<capture><audio><channels>PS</channels></audio></capture><encode><video><format>H.265</format></video>"
       "<audio><format>Vorbis</format></audio></encode>",
       [](const EncodingProfile& p) {
         EXPECT_EQ(p.audioChannels, kChannelsParametricStereo);
         // A format that is present but matches no name reads as unknown. That differs from the
         // round trip above, where saving an unknown format brings back H.264.
         EXPECT_EQ(p.videoFormat, kVideoFormatUnknown);
         EXPECT_EQ(p.audioFormat, kAudioFormatUnknown);
       }},
      {"a datarate starting with a semicolon, and doubled semicolons",
       "<encode><video><datarate>;200;;500;</datarate></video></encode>",
       [](const EncodingProfile& p) { EXPECT_EQ(p.videoDataRates, (std::vector<std::u16string>{u"200", u"500"})); }},
      {"a datarate of only semicolons", "<encode><video><datarate>;;;</datarate></video></encode>",
       [](const EncodingProfile& p) { EXPECT_TRUE(p.videoDataRates.empty()); }},
      {"output sizes cut at the first lower-case x",
       "<encode><video><outputsize>320x240;640X480;1x2x3</outputsize></video></encode>",
       [](const EncodingProfile& p) {
         // Stops this check before the indexing below if sizes are missing. "1x2x3" is cut once,
         // into 1 and 2x3, while "640X480" has no lower-case x and becomes a width with an empty
         // height.
         ASSERT_EQ(p.outputSizes.size(), 3u);
         EXPECT_EQ(p.outputSizes[0].width + u"|" + p.outputSizes[0].height, u"320|240");
         EXPECT_EQ(p.outputSizes[1].width + u"|" + p.outputSizes[1].height, u"640X480|");
         EXPECT_EQ(p.outputSizes[2].width + u"|" + p.outputSizes[2].height, u"1|2x3");
       }},
      {"a file part without limits",
       "<output><file><path>a.flv</path></file></output>",
       [](const EncodingProfile& p) {
         EXPECT_TRUE(p.fileEnabled);
         EXPECT_FALSE(p.limitBySizeEnabled);
         EXPECT_FALSE(p.limitByDurationEnabled);
         // The limits are off, yet their values still hold the reset texts, 10 for the size and
         // one hour for the duration.
         EXPECT_EQ(p.limitSize, u"10");
         EXPECT_EQ(p.limitHours, u"1");
         EXPECT_EQ(p.limitMinutes, u"0");
       }},
      {"a video part without autoadjust",
       "<encode><video><format>VP6</format></video></encode>",
       [](const EncodingProfile& p) { EXPECT_TRUE(p.dropFramesEnabled); EXPECT_FALSE(p.autoAdjustEnabled); }},
      {"autoadjust without dropframes keeps it on",
       "<encode><video><autoadjust><enable>TRUE</enable></autoadjust></video></encode>",
       [](const EncodingProfile& p) { EXPECT_TRUE(p.dropFramesEnabled); EXPECT_TRUE(p.autoAdjustEnabled); }},
      {"unknown advanced names",
       "<encode><video><format>H.264</format><advanced><profile>High</profile><level>1.5</level>"
       "<keyframe_frequency>5 Second</keyframe_frequency><quality>Best Quality - Lower Framerate</quality>"
       "</advanced></video></encode>",
       [](const EncodingProfile& p) {
         EXPECT_EQ(p.h264Advanced.GetProfile(), 2);
         // A level or keyframe text that matches no name gives -1 rather than the default.
         EXPECT_EQ(p.h264Advanced.GetLevel(), -1.0f);
         EXPECT_EQ(p.h264Advanced.GetKeyframeFrequency(), -1);
         EXPECT_EQ(p.vp6Advanced.GetQuality(), 2) << "VP6 names are not read for H.264";
       }},
      {"a timecode part without systemtimecode or devicetimecode",
       "<capture><timecode><frame_rate>15</frame_rate></timecode></capture>",
       [](const EncodingProfile& p) {
         EXPECT_TRUE(p.timecodeEnabled);
         EXPECT_FALSE(p.systemTimecode);
         EXPECT_FALSE(p.deviceTimecodeEnabled);
         // Without a device timecode part the row stays 0.
         EXPECT_EQ(p.timecodePosition.row, 0);
       }},
      {"a device timecode position that is no name",
       "<capture><timecode><devicetimecode><row>top</row><column>up</column></devicetimecode></timecode></capture>",
       [](const EncodingProfile& p) { EXPECT_EQ(p.timecodePosition.row, 2); EXPECT_EQ(p.timecodePosition.column, -1); }},
      {"process switches need only their elements",
       "<process><video><preserve_aspect>false</preserve_aspect><deinterlace>no</deinterlace></video></process>",
       [](const EncodingProfile& p) { EXPECT_TRUE(p.preserveAspect); EXPECT_TRUE(p.deinterlace); EXPECT_FALSE(p.cropEnabled); }},
      {"metadata entries, other children skipped, duplicates kept",
       "<metadata><entry><key>a</key><value>1</value></entry><note>x</note><entry><key>a</key></entry></metadata>",
       [](const EncodingProfile& p) {
         // The note between the entries is skipped, the repeated key is kept as a second entry,
         // and an entry without a value gets an empty one.
         ASSERT_EQ(p.metadataEntries.size(), 2u);
         EXPECT_EQ(p.metadataEntries[1].key, u"a");
         EXPECT_EQ(p.metadataEntries[1].value, u"");
       }},
      {"log levels stand as written",
       "<log><level>abc</level><directory> /logs </directory></log>",
       [](const EncodingProfile& p) { EXPECT_TRUE(p.logSet); EXPECT_EQ(p.logLevel, u"abc"); EXPECT_EQ(p.logDirectory, u" /logs "); }},
      {"entities and a description with markup",
       "<preset><description>Q&amp;A &lt;live&gt;</description></preset>",
       [](const EncodingProfile& p) { EXPECT_EQ(p.presetDescription, u"Q&A <live>"); }},
      {"a video size is read only when present",
       "<capture><video><width>640</width></video></capture>",
       [](const EncodingProfile& p) { EXPECT_TRUE(p.videoEnabled); EXPECT_EQ(p.videoWidth, u""); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A load that fails ends the whole test, as the checks would then look at a reset record. The
    // profile is shared, so a value left from an earlier case would show up in a later one.
    ASSERT_EQ(Load(c.body), S_OK);
    c.check(profile);
  }
}

TEST_F(EncodingProfileReaderTest, OlderRootLoadsAndIsRemembered) {
  ASSERT_EQ(Load("<preset><name>old</name></preset>", "lumivor_profile"), S_OK);
  EXPECT_EQ(profile.rootElementName, u"lumivor_profile");
  EXPECT_EQ(profile.presetName, u"old");
  // A successful load leaves caption as it was; texts are expected only with a failure.
  EXPECT_EQ(caption, u"untouched");
}

TEST_F(EncodingProfileReaderTest, EveryEncodingLoadsAlike) {
  // Little-endian UTF-16 without a byte order mark; one is put in front below.
  const std::string golden = ReadBytes(kData + "/full_profile.utf16le.xml");
  std::string utf8 = ReadBytes(kData + "/full_profile.utf8.xml");
  // The UTF-8 copy declares itself as UTF-8, or Expat would take it for UTF-16.
  utf8.replace(utf8.find("UTF-16"), 6, "UTF-8");
  // UTF-16 and UTF-8, each without and with a byte order mark; all four must load into the same
  // record.
  const std::string encodings[] = {golden, std::string("\xff\xfe") + golden, utf8, "\xef\xbb\xbf" + utf8};
  EncodingProfile expected;
  FillEveryField(expected);
  expected.rootElementName = u"lumivex_profile";
  for (const std::string& bytes : encodings) {
    ASSERT_EQ(LoadBytes(bytes), S_OK);
    EXPECT_EQ(Dump(profile), Dump(expected));
  }
}

// Besides the two texts, root is what rootElementName must hold after the failed load.
struct FailureCase {
  const char* what;
  std::string bytes;
  const char16_t* caption;
  const char16_t* message;
  const char16_t* root;
};

TEST_F(EncodingProfileReaderTest, FailuresGiveTheirTextsAndLeaveTheRecordReset) {
  const std::string golden = ReadBytes(kData + "/full_profile.utf16le.xml");
  // The message depends on how far the load got. A wrong root, or none at all, means it is no
  // valid profile; an error after the right root means it is no valid XML file.
  const FailureCase cases[] = {
      {"a root differing in case", "<Lumivex_profile><preset><name>x</name></preset></Lumivex_profile>",
       u"Invalid Profile", u"The file selected is not a valid Lumivex profile.", u"Lumivex_profile"},
      {"another root", "<lumivex_preset></lumivex_preset>", u"Invalid Profile",
       u"The file selected is not a valid Lumivex profile.", u"lumivex_preset"},
      {"broken before the root", "<?xml version=\"1.0\"?>\n<<lumivex_profile>", u"Invalid Profile",
       u"The file selected is not a valid Lumivex profile.", u""},
      {"an empty file", "", u"Invalid Profile", u"The file selected is not a valid Lumivex profile.", u""},
      {"a parse error inside", "<lumivex_profile><preset><name>x</preset></lumivex_profile>", u"Invalid Profile",
       u"The profile selected is not a valid XML file.", u"lumivex_profile"},
      {"a truncated profile", golden.substr(0, golden.size() / 2), u"Invalid Profile",
       u"The profile selected is not a valid XML file.", u"lumivex_profile"},
  };
  EncodingProfile reset;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Filled before each failing load, so any field the loader forgot to reset would show in the
    // comparison.
    FillEveryField(profile);
    EXPECT_EQ(LoadBytes(c.bytes), E_FAIL);
    EXPECT_EQ(caption, c.caption);
    EXPECT_EQ(message, c.message);
    reset.Reset();
    // The name of the root that was read is kept even when it is refused, and is empty when
    // parsing never reached one.
    reset.rootElementName = c.root;
    EXPECT_EQ(Dump(profile), Dump(reset));
  }
}

TEST_F(EncodingProfileReaderTest, MissingFileAndEmptyPath) {
  // A missing file must still clear the filled record and report its own caption and message.
  FillEveryField(profile);
  profile.SetPath(Utf8ToUtf16((folder.Path() / "none.xml").string()));
  EXPECT_EQ(profile.LoadFromFile(caption, message), E_FAIL);
  EXPECT_EQ(caption, u"Error opening profile");
  EXPECT_EQ(message, u"The xml file for the profile does not exist.");
  EncodingProfile reset;
  reset.Reset();
  EXPECT_EQ(Dump(profile), Dump(reset));

  FillEveryField(profile);
  profile.SetPath(u"");
  caption = message = u"untouched";
  // An empty path fails without writing caption or message, unlike the missing file above, but the
  // record is reset all the same.
  EXPECT_EQ(profile.LoadFromFile(caption, message), E_FAIL);
  EXPECT_EQ(caption, u"untouched");
  EXPECT_EQ(message, u"untouched");
  EXPECT_EQ(Dump(profile), Dump(reset));
}

}  // namespace
