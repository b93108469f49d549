// Menu 129 over the fake engine: Save and Open Profile, Open Profile's enable state, the help
// without its library, and the usage programme's sessions in Trackora's call record.
#include <QAction>
#include <fstream>

#include <QMenu>

#include "platform/ui/Menu.h"
#include "vendarodlg/tests/main/SessionFixture.h"

namespace {

// Fixture that sends the tracking library's calls to a text file in the test's folder. Tests clear
// the record, run a menu command or a session, and compare the names read back in order.
class VendaroDlgMenuCommandsTest : public VendaroDlgSessionTest {
 protected:
  void SetUp() override {
    // Set before the base class starts the dialog, so that calls made during the start already go
    // to this test's file.
    setenv("TRACKORA_CALL_FILE", CallFile().c_str(), 1);
    VendaroDlgSessionTest::SetUp();
  }
  // The environment belongs to the whole process, so the variable would otherwise stay set for the
  // tests that follow.
  void TearDown() override { unsetenv("TRACKORA_CALL_FILE"); }
  std::string CallFile() const { return (folder.Path() / "calls.txt").string(); }
  // Trackora's calls by name (the first field), in order, since the record was last cleared.
  std::vector<std::string> TrackingCalls() const {
    std::ifstream in(CallFile());
    std::vector<std::string> calls;
    for (std::string line; std::getline(in, line);) {
      // Queries of the opt-in state change nothing, and leaving them out keeps the expected lists
      // free of how often the dialog asks.
      if (line.rfind("UTGetOptIn", 0) == 0) continue;
      // Other calls are cut down to their name. Groups and events keep their arguments except the
      // first, so a line of name, first argument and "ON_LAUNCH" comes back as name and
      // "ON_LAUNCH".
      calls.push_back(line.substr(0, line.find('\t')) +
                      (line.rfind("UTNewDataGroup", 0) == 0 || line.rfind("UTLogEvent", 0) == 0
                           ? line.substr(line.find('\t', line.find('\t') + 1))
                           : ""));
    }
    return calls;
  }
  void ClearTrackingCalls() const { std::ofstream(CallFile(), std::ios::trunc); }
  // Looks through both popups by command id. An unknown id gives nullptr, which the callers here
  // do not expect.
  QAction* Item(UINT id) {
    for (int popup = 0; popup < 2; ++popup) {
      for (QAction* action : dialog->GetMenu()->GetSubMenu(popup)->Widget()->actions()) {
        if (action->property("lv_command_id").toUInt() == id) return action;
      }
    }
    return nullptr;
  }
  // As the File popup opening asks.
  bool OpenProfileEnabled() {
    // The enabled state is worked out as the popup opens; without this signal the item would still
    // show the answer from the last opening.
    emit static_cast<QMenu*>(dialog->GetMenu()->GetSubMenu(0)->Widget())->aboutToShow();
    return Item(kOpenProfileCommand)->isEnabled();
  }
};

// The ending is compared without regard to case and blanks around the name are dropped: "MY.XML"
// stays as it is, while "a.xm" becomes "a.xm.xml".
TEST_F(VendaroDlgMenuCommandsTest, SaveProfileAddsXmlUnlessTheNameEndsInItAndAFailedSaveSaysSo) {
  const std::filesystem::path folderPath = folder.Path();
  const struct {
    std::string chosen;
    std::string written;
  } cases[] = {
      {"myprofile", "myprofile.xml"},
      {"MY.XML", "MY.XML"},
      {"  spaced.xml  ", "spaced.xml"},
      {"a.xm", "a.xm.xml"},
  };
  for (const auto& c : cases) {
    // The blanks have to lead the whole path, not just the file name, so they are taken off the
    // name and put before the folder: "  spaced.xml  " becomes two blanks, the folder and
    // "spaced.xml  ".
    const std::string chosen = c.chosen.front() == ' ' ? "  " + (folderPath / c.chosen.substr(2)).string()
                                                       : (folderPath / c.chosen).string();
    dialog->chosenProfile = Utf8ToUtf16(chosen);
    dialog->OnSaveProfile();
    EXPECT_TRUE(std::filesystem::exists(folderPath / c.written)) << c.chosen;
    EXPECT_TRUE(dialog->shown.empty()) << c.chosen;
  }
  EncodingProfile saved;
  saved.SetPath(Utf8ToUtf16((folderPath / "myprofile.xml").string()));
  std::u16string title;
  std::u16string message;
  // The file must also load again, not merely exist.
  EXPECT_TRUE(SUCCEEDED(saved.LoadFromFile(title, message)));

  // A path below a regular file cannot be written, not even by root.
  std::ofstream(folderPath / "plain") << "x";
  dialog->chosenProfile = Utf8ToUtf16((folderPath / "plain" / "p.xml").string());
  dialog->OnSaveProfile();
  EXPECT_EQ(dialog->shown, std::vector<std::string>{"Profile not saved : The profile could not be saved to " +
                                                    (folderPath / "plain" / "p.xml").string() +
                                                    ". Please check that the folder exists and that you may write to "
                                                    "it."});
  dialog->shown.clear();
  // No chosen path stands for a cancelled file dialog, after which nothing is saved and nothing is
  // said.
  dialog->chosenProfile.reset();
  dialog->OnSaveProfile();
  EXPECT_TRUE(dialog->shown.empty());
}

TEST_F(VendaroDlgMenuCommandsTest, OpenProfileLoadsTheFileIntoThePanel) {
  const std::filesystem::path path = folder.Path() / "other.xml";
  Show([](EncodingProfile& p) { p.rtmpStream = u"fromfile"; });
  dialog->chosenProfile = Utf8ToUtf16(path.string());
  dialog->OnSaveProfile();
  // Puts the default stream name back, so that "fromfile" can afterwards come only from the saved
  // file. The path chosen for saving is still set and serves as the one to open.
  Show();
  EXPECT_EQ(dialog->Panel()->m_stream, u"livestream");
  dialog->OnOpenProfile();
  EXPECT_EQ(dialog->Panel()->m_stream, u"fromfile");
  EXPECT_EQ(TextOf(PanelControl(tabsettings::kStream)), "fromfile");
}

TEST_F(VendaroDlgMenuCommandsTest, OpenProfileIsDisabledDuringASessionAndWhileAServerIsConnectedByHand) {
  Show();
  EXPECT_TRUE(OpenProfileEnabled());
  ASSERT_TRUE(SUCCEEDED(dialog->StartEncoding()));
  EXPECT_FALSE(OpenProfileEnabled());
  dialog->StopEncoding(true);
  EXPECT_TRUE(OpenProfileEnabled());
  // Connected without a session, as the Connect button would leave it; this alone has to grey the
  // item.
  engine.SetServerState("rtmp://127.0.0.1/live", 1);
  EXPECT_FALSE(OpenProfileEnabled());
  engine.SetServerState("rtmp://127.0.0.1/live", 0);
  EXPECT_TRUE(OpenProfileEnabled());
}

TEST_F(VendaroDlgMenuCommandsTest, HelpWithoutItsLibrarySaysSoOnEveryPress) {
  const std::string error = "Error opening help : Error encountered while opening help. Please check if Kovhelp.dll "
                            "is present, your internet connection is working, or try re-installing the application";
  // The recorded messages are not cleared between presses, so the list must hold one entry after
  // the first and two after the second. A message shown only once would fail here.
  for (std::size_t press = 1; press <= 2; ++press) {
    Item(kHelpCommand)->trigger();
    // The message may arrive late, so this waits up to 200 times 10 ms and stops as soon as it is
    // there.
    for (int i = 0; i < 200 && dialog->shown.size() < press; ++i) {
      Settle();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(dialog->shown, std::vector<std::string>(press, error));
  }
}

TEST_F(VendaroDlgMenuCommandsTest, LeavingAndJoiningTheProgrammeCloseAndStartTheUsageSession) {
  // Starts from not taking part, and the record is cleared afterwards so that this call is not
  // counted as the dialog's.
  UTSetOptIn(0);
  ClearTrackingCalls();
  // Unchanged: no tracking call.
  dialog->OnUsageProgramme();
  EXPECT_TRUE(TrackingCalls().empty());
  dialog->optInAnswer = 1;
  Item(kUsageProgrammeCommand)->trigger();
  // The order counts: the choice is stored first, then the session starts, then the launch is
  // logged.
  EXPECT_EQ(TrackingCalls(), (std::vector<std::string>{"UTSetOptIn", "UTStartSession",
                                                       "UTLogEvent\tON_LAUNCH\tLAUNCH_TYPE\tGUI_MODE\t0\t0"}));
  ClearTrackingCalls();
  dialog->optInAnswer = 0;
  dialog->OnUsageProgramme();
  // Leaving stores the choice before it closes the session, and no launch event follows.
  EXPECT_EQ(TrackingCalls(), (std::vector<std::string>{"UTSetOptIn", "UTCloseSession"}));

  // A session start while taking part sends the settings groups.
  UTSetOptIn(1);
  ClearTrackingCalls();
  Show();
  ASSERT_TRUE(SUCCEEDED(dialog->StartEncoding()));
  const std::vector<std::string> calls = TrackingCalls();
  const std::vector<std::string> groups = {"UTNewDataGroup\tStart_Encoding\tEncoding_Settings\tVideo_Settings\t0\t0",
                                           "UTNewDataGroup\tStart_Encoding\tEncoding_Settings\tAudio_Settings\t0\t0",
                                           "UTNewDataGroup\tStart_Encoding\tEncoding_Settings\tOutput_Settings\t0\t0"};
  // Each group is looked for anywhere in the record, because other calls stand between them.
  for (const std::string& group : groups)
    EXPECT_NE(std::find(calls.begin(), calls.end(), group), calls.end()) << group;
  ClearTrackingCalls();
  dialog->StopEncoding(true);
  // Before the first poll the encoding page has no block; the publishing page always has one.
  std::vector<std::string> stop = {"UTNewDataGroup\tStop_Encoding\tSession_Statstics\tPublishing_Statstics\t0\t0"};
  // The six values appear by name only, since TrackingCalls drops their arguments.
  stop.insert(stop.end(), 6, "UTAddToGroup");
  stop.push_back("UTCloseSession");
  // Compared as a whole: the statistics group comes first, then its values, and the usage session
  // is closed last.
  EXPECT_EQ(TrackingCalls(), stop);
}

}  // namespace
