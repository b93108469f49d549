// The main dialog's start-up and teardown over the fake engine: the profile named with "/p" or
// the default one, the engine calls in their order, the warnings queued for timer 2, and the
// panel saved into the default profile at exit.
#include <QComboBox>
#include <QTest>
#include <QTimer>
#include <fstream>

#include "platform/ui/CheckBox.h"
#include "profile/panel/TabSettings.h"
#include "profile/tests/ProfileFixtures.h"
#include "profile/panel/testsupport/DeviceStandIns.h"
#include "vendarodlg/tests/main/MainDialogFixture.h"

namespace {

using namespace tabsettings;

const std::filesystem::path kWholeRun = LV_WHOLERUN_FOLDER;

// A landed fixture as a profile file of the test's own (the fixtures are kept as UTF-8 text).
std::filesystem::path CopyFixture(const std::filesystem::path& folder, const std::string& name) {
  const std::filesystem::path path = folder / name;
  // Rewritten as UTF-16 LE on the way, into a folder of the test's own, so that whatever the
  // dialog does with the copy leaves the landed fixture as it is.
  profiletest::WriteBytes(path.string(), profiletest::Utf16LeBytes(profiletest::ReadBytes((kWholeRun / name).string())));
  return path;
}

// Arguments on both sides of the option are there to be skipped: the path is the one that directly
// follows "/P". The stream name "show%i" is the marker that is followed from the named file to the
// panel and, after the close, into the default profile.
TEST_F(VendaroDlgTest, UpperCaseOptionLoadsTheProfileAndTheEngineCallsComeInOrder) {
  const std::filesystem::path path = CopyFixture(folder.Path(), "valid.xml");
  // Taken before the start, so the comparison after the close covers start-up and exit together:
  // neither may rewrite the named profile.
  const std::string before = lvtest::ReadWholeFile(path);
  Start({"extra", "/P", path.string(), "ignored"});
  EXPECT_EQ(Utf16ToUtf8(dialog->ProfilePath()), path.string());
  EXPECT_EQ(Utf16ToUtf8(dialog->Panel()->m_stream), "show%i");
  // Whole lists are compared, so a repeated call fails as surely as one out of place; Stop has to
  // come before SetSettings even on this first start.
  EXPECT_EQ(CallsNamed({"CreateVendaroCore", "Initialize", "Stop", "SetSettings", "BuildSourceGraph", "Start"}),
            (std::vector<std::string>{"CreateVendaroCore", "Initialize", "Stop", "SetSettings", "BuildSourceGraph",
                                      "Start"}));
  // The preview run over the panel's devices.
  ASSERT_EQ(engine.SettingsCalls().size(), 1u);
  EXPECT_TRUE(engine.SettingsCalls()[0].previewEnabled);
  EXPECT_EQ(Utf16ToUtf8(engine.SettingsCalls()[0].videoinfo.videodevice), Utf16ToUtf8(dialog->Panel()->m_videoDevice));

  dialog->close();
  EXPECT_EQ(CallsNamed({"Shutdown", "DestroyVendaroCore"}), (std::vector<std::string>{"Shutdown", "DestroyVendaroCore"}));
  EXPECT_EQ(lvtest::ReadWholeFile(path), before);
  // A fresh profile object reads the file back from disk, so the check rests on what was written
  // and not on what the dialog still holds.
  EncodingProfile saved;
  saved.SetPath(Utf8ToUtf16(StartupProfile().string()));
  std::u16string title;
  std::u16string message;
  ASSERT_TRUE(SUCCEEDED(saved.LoadFromFile(title, message))) << Utf16ToUtf8(message);
  EXPECT_EQ(Utf16ToUtf8(saved.rtmpStream), "show%i");
}

// With nothing after "/p" there is no path to take, and the start goes on as if the option had not
// been given.
TEST_F(VendaroDlgTest, OptionAsLastArgumentLoadsTheDefaultProfile) {
  Start({"/p"});
  EXPECT_EQ(dialog->ProfilePath(), Utf8ToUtf16(StartupProfile().string()));
  dialog->close();
  EXPECT_TRUE(std::filesystem::exists(StartupProfile()));

}

TEST_F(VendaroDlgTest, ProfileThatFailsToLoadIsShownAndGivesTheDefaults) {
  const std::filesystem::path path = folder.Path() / "broken.xml";
  // An unclosed tag in plain bytes, so the load itself fails instead of ending in repairs. The
  // message is in the shown list right after the start, without timer 2.
  std::ofstream(path) << "<Not a profile";
  Start({"/p", path.string()});
  ASSERT_EQ(dialog->shown.size(), 1u);
  EXPECT_EQ(dialog->shown[0], "Invalid Profile : The file selected is not a valid Lumivex profile.");
  EXPECT_EQ(Utf16ToUtf8(dialog->Panel()->m_stream), "livestream");
}

// The fixture loads, but with an hours limit above 999. Such a correction goes two ways: into the
// queue under one title, and into the log as a numbered list.
TEST_F(VendaroDlgTest, RepairedProfileQueuesProfileValidationAndLogsItsCorrections) {
  Start({"/p", CopyFixture(folder.Path(), "h264.xml").string()});
  ASSERT_FALSE(dialog->QueuedWarnings().empty());
  EXPECT_EQ(Utf16ToUtf8(dialog->QueuedWarnings()[0].first), "Profile Validation");
  EXPECT_NE(LogView().find("Profile Warnings : 1. "), std::string::npos) << LogView();
  EXPECT_NE(LogView().find("Hours limit for Limit by Duration is greater than 999"), std::string::npos);
}

TEST_F(VendaroDlgTest, NoVideoDeviceIsShownAfterTheOptInQuestionAndUnchecksVideo) {
  ResetDeviceStandIns();
  // Only an audio name is set after the reset, which leaves the list of video devices empty.
  StandIns().audioNames = {u"Line In"};
  Start({}, StandInDeviceServices());
  EXPECT_EQ(dialog->Panel()->m_videoOn, 0);
  EXPECT_EQ(static_cast<CheckBox*>(dialog->Panel()->GetDlgItem(kVideoBox))->GetCheck(), 0);
  EXPECT_TRUE(dialog->shown.empty());
  // Fired by hand. Until then the warning waits in the queue, which is why nothing has been shown
  // above.
  dialog->OnTimer(2);
  ASSERT_EQ(dialog->shown.size(), 2u);
  EXPECT_EQ(dialog->shown[0], "OptIn");
  EXPECT_EQ(dialog->shown[1],
            "No video capture devices detected. : Lumivex requires a video capture device to be connected and properly "
            "installed.");
}

TEST_F(VendaroDlgTest, TimerTwoAsksTheOptInQuestionAndOpensNoUsageSessionWhateverTheAnswer) {
  const std::filesystem::path calls = folder.Path() / "calls.txt";
  setenv("TRACKORA_CALL_FILE", calls.c_str(), 1);
  for (const bool participate : {true, false}) {
    // Without the stored answer of the round before, the question is due again in the second
    // round.
    std::filesystem::remove(folder.Path() / ".config" / "Quenmark" / "Lumivex 3.1" / "trackora_optin");
    Start();
    dialog->askForReal = true;
    // Removed after the start, so the file compared below holds just the calls that timer 2 makes.
    std::filesystem::remove(calls);
    bool asked = false;
    // Has to be posted before OnTimer, which does not return while the modal question is open; the
    // click then runs inside the question's own event loop. A failed assertion in here leaves only
    // the lambda, so "asked" stays false and is checked outside.
    QTimer::singleShot(0, [&] {
      QWidget* question = QApplication::activeModalWidget();
      ASSERT_NE(question, nullptr);
      asked = GetDlgItem(question, 1351) != nullptr;
      // OK gives "UTSetOptIn 1" in the calls below, Cancel gives 0.
      QTest::mouseClick(GetDlgItem(question, participate ? IDOK : IDCANCEL), Qt::LeftButton);
    });
    dialog->OnTimer(2);
    EXPECT_TRUE(asked);
    std::string folderText = Utf16ToUtf8(dialog->ProgramFolder());
    EXPECT_EQ(folderText.back(), '/');
    EXPECT_EQ(lvtest::ReadWholeFile(calls), "UTInitialize\tLVQE\t1\t" + folderText + "\nUTGetOptIn\t-1\nUTSetOptIn\t" +
                                                 (participate ? "1" : "0") + "\n")
        << participate;
    // The session begins with the first encoding, and it is closed at exit as ever.
    dialog->close();
    // Read again after the close, so a session opened on the way out would be found too.
    EXPECT_EQ(lvtest::ReadWholeFile(calls).find("UTStartSession"), std::string::npos);
    dialog.reset();
  }
  // The environment belongs to the whole process and would otherwise reach the tests that run
  // after this one.
  unsetenv("TRACKORA_CALL_FILE");
}

// With 16 bits and no acceleration both warnings are due, the acceleration one first; with 32 bits
// and acceleration the queue stays empty.
TEST_F(VendaroDlgTest, DisplayWarningsAreQueuedInTheirOrder) {
  const struct {
    int bits;
    bool accelerated;
    std::vector<std::string> titles;
  } cases[] = {
      {32, true, {}},
      {16, true, {"Display Color Quality Warning"}},
      {16, false, {"Video Hardware Acceleration Warning", "Display Color Quality Warning"}},
  };
  for (const auto& c : cases) {
    Start({}, {}, c.bits, c.accelerated);
    std::vector<std::string> titles;
    for (const auto& [title, text] : dialog->QueuedWarnings()) titles.push_back(Utf16ToUtf8(title));
    EXPECT_EQ(titles, c.titles) << c.bits;
    dialog.reset();
  }
}

// The first run writes the default profile at its close and the second one loads it. A default
// that the validation would correct shows up here as a queued warning.
TEST_F(VendaroDlgTest, DefaultsSavedAtExitLoadAgainWithoutRepairs) {
  Start();
  dialog->close();
  dialog.reset();
  Start();
  EXPECT_TRUE(dialog->QueuedWarnings().empty()) << LogView();
}

// Looks for presence alone: further entries or another order do not fail it.
TEST_F(VendaroDlgTest, StartUpAddsTheSixStandardMetadataNames) {
  Start();
  std::vector<std::string> names;
  for (const MetadataEntry& entry : dialog->Panel()->m_metadataEntries) names.push_back(Utf16ToUtf8(entry.key));
  for (const char* name : {"title", "author", "copyright", "description", "keywords", "rating"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
}

TEST_F(VendaroDlgTest, SaveAtExitThatFailsIsLogged) {
  Start();
  // A folder where the file should be: no writer, root included, can replace it.
  std::filesystem::remove(StartupProfile());
  // Done after the start, so that loading is undisturbed and just the save at exit meets the
  // folder.
  std::filesystem::create_directory(StartupProfile());
  dialog->close();
  // The failure happens during the close, so the log is read after it.
  const std::string log = lvtest::ReadWholeFile(SessionLogPath());
  EXPECT_NE(log.find(" : The profile could not be saved to " + StartupProfile().string() + ".\r\n"), std::string::npos)
      << log;
}

}  // namespace
