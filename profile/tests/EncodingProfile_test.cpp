/*
 * Pins the state of a profile after construction and after Reset, the XML a reset profile
 * produces, and the conversion between timecode position names and indexes. Whole profiles are
 * compared through Dump, which turns the fields into text, and whole documents through XmlBytes.
 * The position tests run one object through many parses, so each case starts from the state the
 * previous one left.
 */
#include "profile/EncodingProfile.h"

#include <gtest/gtest.h>

#include "profile/ProfileCodes.h"
#include "profile/tests/ProfileFixtures.h"

namespace {

using profiletest::Dump;
using profiletest::FillEveryField;
using profiletest::Utf16LeBytes;
using profiletest::XmlBytes;

TEST(EncodingProfile, ResetGivesTheUnknownCodesAndTwoFlagsOn) {
  EncodingProfile profile;
  FillEveryField(profile);
  // FillEveryField leaves this name and the metadata page flag alone, so they are changed here to
  // show that Reset restores them too.
  profile.rootElementName = u"lumivor_profile";
  profile.metadataPageShown = true;
  profile.SetPath(u"/profiles/mine.xml");
  profile.Reset();
  EXPECT_EQ(profile.profilePath, u"/profiles/mine.xml") << "the path stays, so a save goes to the same file";
  EXPECT_EQ(profile.logLevel, u"0");
  EXPECT_EQ(profile.videoFormat, kVideoFormatUnknown);
  EXPECT_EQ(profile.audioFormat, kAudioFormatUnknown);
  EXPECT_EQ(profile.audioChannels, kChannelsUnknown);
  EXPECT_TRUE(profile.dropFramesEnabled);
  EXPECT_TRUE(profile.systemTimecode);
  EXPECT_FALSE(profile.degradeQualityEnabled);

  EncodingProfile fresh;
  EXPECT_EQ(fresh.logLevel, u"") << "a new record reads as a reset one apart from the log level";
  // Construction leaves the level empty and Reset makes it "0"; with that evened out, one Dump
  // comparison covers the rest. The differing paths do not matter because Dump leaves the path
  // out.
  fresh.logLevel = u"0";
  EXPECT_EQ(Dump(profile), Dump(fresh));
  EXPECT_EQ(fresh.vp6Advanced.GetKeyframeFrequency(), 4);
  EXPECT_EQ(fresh.h264Advanced.GetLevel(), 3.1f);
  EXPECT_EQ(fresh.timecodePosition.row, 0);
  EXPECT_EQ(fresh.timecodePosition.column, 0);
}

TEST(EncodingProfile, SetPathReturnsZero) {
  EncodingProfile profile;
  EXPECT_EQ(profile.SetPath(u"a.xml"), 0);
  EXPECT_EQ(profile.profilePath, u"a.xml");
}

TEST(EncodingProfile, AResetRecordWritesItsEmptyParts) {
  EncodingProfile profile;
  profile.Reset();
  // Preset, both intervals and the empty sections are written even with their flags off, while log
  // and preview parts are absent. A section without content closes on its own line, and lines end
  // in CR LF.
  const char* expected =
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
      "<lumivex_profile>\r\n"
      "    <preset>\r\n"
      "        <name></name>\r\n"
      "        <description></description>\r\n"
      "    </preset>\r\n"
      "    <capture></capture>\r\n"
      "    <encode></encode>\r\n"
      "    <restartinterval>\r\n"
      "        <days></days>\r\n"
      "        <hours></hours>\r\n"
      "        <minutes></minutes>\r\n"
      "    </restartinterval>\r\n"
      "    <reconnectinterval>\r\n"
      "        <attempts></attempts>\r\n"
      "        <interval></interval>\r\n"
      "    </reconnectinterval>\r\n"
      "    <output></output>\r\n"
      "    <metadata></metadata>\r\n"
      "</lumivex_profile>\r\n";
  EXPECT_EQ(XmlBytes(profile), Utf16LeBytes(expected));
}

// The index is what the position holds after the parse, which is -1 when the text is refused.
struct PositionCase {
  const char16_t* text;
  bool parsed;
  int index;
};

TEST(TimecodePosition, RowsAndColumnsByName) {
  TimecodePosition position;
  // Rows count upwards from the bottom. "Left" comes after "Bottom" has stored 0, so the -1 shows
  // that a failed parse overwrites the old index.
  const PositionCase rows[] = {{u"top", true, 2}, {u"MIDDLE", true, 1}, {u"Bottom", true, 0}, {u"Left", false, -1},
                               {u"", false, -1}};
  for (const auto& c : rows) {
    EXPECT_EQ(position.ParseRow(c.text), c.parsed);
    EXPECT_EQ(position.row, c.index);
  }
  const PositionCase columns[] = {{u"center", true, 1}, {u"Right", true, 2}, {u"Top", false, -1}, {u"", false, -1}};
  for (const auto& c : columns) {
    EXPECT_EQ(position.ParseColumn(c.text), c.parsed);
    EXPECT_EQ(position.column, c.index);
  }
  // The stale texts show that both getters replace what they are given, even with nothing. The
  // column index is still -1 from the last case above.
  std::u16string row = u"stale", column = u"stale";
  position.row = 1;
  position.RowText(row);
  position.ColumnText(column);
  EXPECT_EQ(row, u"Middle");
  EXPECT_EQ(column, u"") << "an index outside the table gives an empty text";
  // Row 3 is one past "Top", the last name.
  position.row = 3;
  position.RowText(row);
  EXPECT_EQ(row, u"");
  position.Reset();
  EXPECT_EQ(position.row, 0);
  EXPECT_EQ(position.column, 0);
}

}  // namespace
