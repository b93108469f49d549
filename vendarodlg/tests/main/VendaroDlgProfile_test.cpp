// The profile and panel exchange as tables: a landed fixture changed field by field, loaded with
// "/p", shown in the panel and saved back at exit.
#include <functional>

#include "profile/OptionTables.h"
#include "profile/panel/TabSettings.h"
#include "profile/tests/ProfileFixtures.h"
#include "vendarodlg/tests/main/MainDialogFixture.h"

namespace {

// Each test goes through a file: Profile writes a changed profile, Start loads it with "/p", and
// the panel is then read. Tests of saving close the dialog and read the startup profile back with
// LoadSaved.
class VendaroDlgProfileTest : public VendaroDlgTest {
 protected:
  // valid.xml with the change, as the "/p" profile of the next start.
  std::string Profile(const std::function<void(EncodingProfile&)>& change) {
    const std::filesystem::path path = folder.Path() / "profile.xml";
    profiletest::WriteBytes(path.string(),
                            profiletest::Utf16LeBytes(profiletest::ReadBytes(LV_WHOLERUN_FOLDER "/valid.xml")));
    EncodingProfile profile;
    profile.SetPath(Utf8ToUtf16(path.string()));
    std::u16string title;
    std::u16string message;
    EXPECT_TRUE(SUCCEEDED(profile.LoadFromFile(title, message)));
    change(profile);
    EXPECT_TRUE(SUCCEEDED(profile.SaveToFile()));
    return path.string();
  }
  // Reads what the dialog wrote on closing, so call it after close().
  void LoadSaved(EncodingProfile& saved) {
    saved.SetPath(Utf8ToUtf16(StartupProfile().string()));
    std::u16string title;
    std::u16string message;
    EXPECT_TRUE(SUCCEEDED(saved.LoadFromFile(title, message)));
  }
};

TEST_F(VendaroDlgProfileTest, FrameRateBelowOneIsShownAsOne) {
  Start({"/p", Profile([](EncodingProfile& p) { p.videoFrameRate = u"0.5"; })});
  // Four characters are compared, so further decimals in the panel's text do not matter.
  EXPECT_EQ(Utf16ToUtf8(dialog->Panel()->m_frameRate).substr(0, 4), "1.00");
}

TEST_F(VendaroDlgProfileTest, FiveBitRatesFillThreeRowsAndAllFiveAreSavedBack) {
  Start({"/p", Profile([](EncodingProfile& p) {
           // Rates and sizes are matched by position. The panel has room for three rows, so 150
           // and 100 exist nowhere on screen and must be carried past it to the saved file.
           p.videoDataRates = {u"300", u"250", u"200", u"150", u"100"};
           p.outputSizes = {{u"320", u"240"}, {u"320", u"240"}, {u"320", u"240"}, {u"160", u"120"}, {u"160", u"120"}};
         })});
  std::vector<PresetStream> rows;
  dialog->Panel()->GetBitrateRows(rows);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(Utf16ToUtf8(rows[0].bitrate), "300");
  EXPECT_EQ(Utf16ToUtf8(rows[2].bitrate), "200");
  // Closing is what saves the profile; before it there is nothing to compare.
  dialog->close();
  EncodingProfile saved;
  LoadSaved(saved);
  ASSERT_EQ(saved.videoDataRates.size(), 5u) << LogView();
  EXPECT_EQ(Utf16ToUtf8(saved.videoDataRates[3]), "150");
  EXPECT_EQ(Utf16ToUtf8(saved.videoDataRates[4]), "100");
  EXPECT_EQ(Utf16ToUtf8(saved.outputSizes[4].width), "160");
}

TEST_F(VendaroDlgProfileTest, H264LevelOnePointSixIsShownAsOneB) {
  Start({"/p", Profile([](EncodingProfile& p) {
           p.videoFormat = 2;
           p.h264Advanced.SetLevel(1.6f);
           p.videoDataRates = {u"64"};
           p.outputSizes = {{u"176", u"144"}};
           // Values that fit the level: 176 x 144 is 11 x 9 = 99 macroblocks, and at 15 frames a
           // second that makes 1485, the limit of level 1b.
           p.videoWidth = u"176";
           p.videoHeight = u"144";
           p.videoFrameRate = u"15";
         })});
  const int level = dialog->Panel()->m_h264Level;
  // The level is an index into the name table, so a negative one must stop the test before the
  // lookup.
  ASSERT_GE(level, 0);
  EXPECT_EQ(Utf16ToUtf8(H264LevelNames[level]), "1b") << LogView();
}

TEST_F(VendaroDlgProfileTest, ReconnectVariants) {
  const struct {
    bool element;
    const char16_t* attempts;
    const char16_t* interval;
    bool reconnect;
    int expectedAttempts;
    int expectedInterval;
  } cases[] = {
      {true, u"", u"", false, -1, 5},   {true, u"", u"10", true, -1, 10}, {true, u"3", u"", true, 3, 5},
      {false, u"3", u"7", false, -1, 5},
  };
  for (const auto& c : cases) {
    Start({"/p", Profile([&c](EncodingProfile& p) {
             p.reconnectIntervalSet = c.element;
             p.reconnectAttempts = c.attempts;
             p.reconnectInterval = c.interval;
           })});
    const ReconnectValues values = dialog->Reconnection();
    EXPECT_EQ(values.reconnect, c.reconnect) << Utf16ToUtf8(c.attempts) << "/" << Utf16ToUtf8(c.interval);
    // Attempts and interval are compared just for the rows that reconnect; the numbers in the
    // other rows are not checked.
    if (c.reconnect) {
      EXPECT_EQ(values.attempts, c.expectedAttempts);
      EXPECT_EQ(values.interval, c.expectedInterval);
    }
    // Ends this dialog before the next round rewrites the profile and starts another.
    dialog.reset();
  }
}

// The validator's repair names both devices before the panel sees the profile, so the panel's own
// device warning has nothing left to say.
TEST_F(VendaroDlgProfileTest, MissingDeviceIsNamedWithTheOneChosenInstead) {
  Start({"/p", Profile([](EncodingProfile& p) { p.videoDevice = u"No Such Camera"; })});
  EXPECT_NE(LogView().find("Video device in profile No Such Camera is not connected to the system.Changing to device "
                           "Test Pattern."),
            std::string::npos)
      << LogView();
  EXPECT_EQ(Utf16ToUtf8(dialog->QueuedWarnings().at(0).first), "Profile Validation");
  EXPECT_EQ(Utf16ToUtf8(dialog->Panel()->m_videoDevice), "Test Pattern");
  // The warning waits in the queue and is not shown as a message, which is how the test tells the
  // validator's repair from a warning by the panel.
  EXPECT_TRUE(dialog->shown.empty());
}

}  // namespace
