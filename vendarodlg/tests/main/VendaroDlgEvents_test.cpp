// The main dialog's reactions to the engine's events, raised from the fake engine's own thread,
// and the status line and icon over the output manager's states.
#include <QCoreApplication>
#include <atomic>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/ui/CheckBox.h"
#include "platform/ui/Window.h"
#include "profile/panel/TabSettings.h"
#include "vendarodlg/tests/main/MainDialogFixture.h"

namespace {

using namespace tabsettings;

// The fake engine looks up a server's state by its URL, so the same constants go into the panel's
// address boxes and into SetServerState.
constexpr char kPrimary[] = "rtmp://primary.example.net/live";
constexpr char kBackup[] = "rtmp://backup.example.net/live";

// Fixture for events raised by the fake engine. A test starts the dialog with two servers typed
// in, sets their states on the engine, then reads the status line and the engine's record of
// calls.
class VendaroDlgEventsTest : public VendaroDlgTest {
 protected:
  // Fills the panel's controls the way a user would, without going through a profile. The status
  // line can name the primary and the backup only once both addresses are in.
  void StartWithServers() {
    Start();
    CTabSettings& panel = *dialog->Panel();
    static_cast<CheckBox*>(panel.GetDlgItem(kStreamBox))->SetCheck(1);
    SetWindowText(panel.GetDlgItem(kUrl), Utf8ToUtf16(kPrimary));
    SetWindowText(panel.GetDlgItem(kBackupUrl), Utf8ToUtf16(kBackup));
  }
  std::string StatusLine() const { return Utf16ToUtf8(GetWindowText(dialog->GetDlgItem(kStatusLine))); }
  // Counts recorded calls that begin with the given text, so a call recorded with arguments behind
  // its name is counted too.
  int Count(const std::string& call) {
    int n = 0;
    for (const std::string& c : engine.Calls()) n += c.rfind(call, 0) == 0 ? 1 : 0;
    return n;
  }
};

// Lowers ASCII letters only and leaves digits and dots alone: "H264InternalError" becomes
// "h264internalerror". The text is taken by value, so the row's own name stays as it was.
std::u16string Lower(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return text;
}

// Each row runs twice in a new dialog, once as written and once with category and name in lower
// case. The effects a row leaves empty are checked as well, so a reaction that does too much fails
// just like one that does too little.
TEST_F(VendaroDlgEventsTest, EveryRowGivesItsReactionOnTheUiThreadAlsoInLowerCase) {
  const struct {
    const char16_t* category;
    const char16_t* name;
    const char16_t* text1;
    const char16_t* text2;
    // What the reaction shows: a status line, a message box, a log view text, a rebuilt source
    // graph or the frame-rate box's text; empty for none.
    std::string status;
    // Written as "title : text", the form in which the dialog records its message boxes.
    std::string shown;
    // Searched for within the added text rather than compared with it, because a time stamp may
    // stand in front, as with the rows that begin with " : ".
    std::string view;
    bool rebuilt;
    std::string frameRate;
  } rows[] = {
      {u"DShowEvent", u"Graph.Run.Success", u"", u"", "Connected", "", "", false, ""},
      {u"DShowEvent", u"Graph.Run.Failed", u"", u"", "Connected", "", "", false, ""},
      {u"ConnectionEvents", u"StateChange", u"", u"", "Connected", "", "", false, ""},
      {u"DShowEvent", u"Error", u"Capture", u"The device stopped.", "", "Capture : The device stopped.",
       " : Capture The device stopped.\n", false, ""},
      {u"DShowEvent", u"Graph.Stopped.MaxBufferReached", u"", u"", "", "",
       " : Encoding process is stopped due to an error encountered in the encoding process. Restarting the encoding "
       "session.\n",
       false, ""},
      {u"DShowEvent", u"Graph.Stopped.DeviceLost", u"", u"", "Connected",
       "Problem capturing audio/video data : Encoding process is stopped due to audio/video capture device removal. "
       "Please attach the capture device and start encoding again.",
       "", true, ""},
      {u"DShowEvent", u"Graph.Stopped.Attached", u"", u"", "", "", "", true, ""},
      // A stop rebuilds the source graph for the previews.
      {u"DShowEvent", u"Graph.Stopped.InsufficientDiskSpace", u"", u"", "Connected", "", "", true, ""},
      {u"DShowEvent", u"Graph.Stopped.WrongSampleTimestamp", u"", u"", "Connected", "", "", true, ""},
      {u"DShowEvent", u"Graph.Stopped.H264InternalError", u"", u"", "Connected", "", "", true, ""},
      {u"DShowEvent", u"Graph.Stopped.NoOutput", u"", u"", "Connected", "", "", true, ""},
      {u"CoreEvent", u"Core.Update.Framerate", u"29.97", u"", "", "", "", false, "29.97"},
      {u"Log", u"DisplayLog", u"Tue Mar 02 2010 14:05:09 : from the engine", u"", "", "",
       "Tue Mar 02 2010 14:05:09 : from the engine\n", false, ""},
      {u"DShowEvent", u"Graph.Stop.Success", u"", u"", "", "", "", false, ""},
      {u"DShowEvent", u"Graph.Stop.Failed", u"", u"", "", "", "", false, ""},
      {u"Elsewhere", u"Graph.Run.Success", u"", u"", "", "", "", false, ""},
  };
  for (const auto& row : rows) {
    for (bool lower : {false, true}) {
      // The previous round's close saved its servers into the default profile.
      engine.SetServerState(kPrimary, 0);
      StartWithServers();
      // Set after the start and without telling the dialog. The line reads "Connected" only if the
      // event made the dialog look at the servers again; the "Elsewhere" row, which no reaction
      // matches, leaves it empty.
      engine.SetServerState(kPrimary, 1);
      const std::string viewBefore = LogView();
      // The start may build source graphs of its own, so only the difference from this count
      // belongs to the event.
      const int builds = Count("BuildSourceGraph");
      const std::string what = Utf16ToUtf8(row.name) + (lower ? " (lower case)" : "");
      // Only category and name are lowered. The two texts are content and must reach the box or
      // the log view with their case kept.
      engine.Raise({lower ? Lower(row.category) : row.category, lower ? Lower(row.name) : row.name, row.text1, row.text2},
                   true);
      // The event comes from the engine's thread while the reaction belongs to the UI thread, so
      // pending work has to run before anything is checked.
      Settle();
      EXPECT_EQ(StatusLine(), row.status) << what;
      EXPECT_EQ(dialog->shown, row.shown.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.shown})
          << what;
      // Relies on the view only growing: substr throws if the text has become shorter than it was
      // before the event.
      const std::string added = LogView().substr(viewBefore.size());
      if (row.view.empty()) {
        EXPECT_EQ(added, "") << what;
      } else {
        EXPECT_NE(added.find(row.view), std::string::npos) << what << ": " << added;
      }
      EXPECT_EQ(Count("BuildSourceGraph") - builds, row.rebuilt ? 1 : 0) << what;
      if (!row.frameRate.empty()) {
        // The box and the panel's member are both checked, since a value written to one alone
        // would leave the two apart.
        EXPECT_EQ(Utf16ToUtf8(GetWindowText(dialog->Panel()->GetDlgItem(kFrameRateList))), row.frameRate) << what;
        EXPECT_EQ(Utf16ToUtf8(dialog->Panel()->m_frameRate), row.frameRate) << what;
      }
      dialog.reset();
    }
  }
}

TEST_F(VendaroDlgEventsTest, FileLogLinesReachTheFileAtOnceAndNeverInterleaveWithTheUiThreadsLines) {
  Start();
  engine.Raise({u"Log", u"FileLog", u"Tue Mar 02 2010 14:05:09 : at once"}, true);
  // Read with no Settle in between: the line has to be in the file without the UI thread's event
  // loop having run.
  EXPECT_NE(lvtest::ReadWholeFile(SessionLogPath()).find("Tue Mar 02 2010 14:05:09 : at once\r\n"), std::string::npos);

  constexpr int kLines = 400;
  // Two threads write to the one log file at the same time, the engine's events here and
  // LogMessage on the test's own thread below.
  std::thread engineSide([this] {
    for (int i = 0; i < kLines; ++i)
      engine.Raise({u"Log", u"FileLog", Utf8ToUtf16("engine line " + std::to_string(i) + " " + std::string(200, 'e'))});
    // This closing text holds no "line ", so the counts and the pattern check below pass over it.
    engine.Raise({u"Log", u"FileLog", u"engine done"}, true);
  });
  for (int i = 0; i < kLines; ++i) dialog->LogMessage(Utf8ToUtf16("ui line " + std::to_string(i) + " " + std::string(200, 'u')), false);
  // Both writers must have finished before the file is read, or the counts could come out short.
  engineSide.join();

  std::istringstream file(lvtest::ReadWholeFile(SessionLogPath()));
  int engineLines = 0;
  int uiLines = 0;
  // getline splits at the line feed and leaves the carriage return on the line, which is why the
  // pattern ends in one.
  for (std::string line; std::getline(file, line);) {
    engineLines += line.rfind("engine line ", 0) == 0 ? 1 : 0;
    uiLines += line.find(" : ui line ") != std::string::npos ? 1 : 0;
    if (line.find("line ") != std::string::npos) {
      // The whole line must match, with exactly 200 filler letters of one kind. Two lines run
      // together or one cut into another would break the run or mix the letters.
      EXPECT_TRUE(std::regex_match(line, std::regex("(engine line \\d+ e{200}|.* : ui line \\d+ u{200})\r"))) << line;
    }
  }
  // The pattern finds damaged lines but not lost ones; the two totals do that.
  EXPECT_EQ(engineLines, kLines);
  EXPECT_EQ(uiLines, kLines);
}

TEST_F(VendaroDlgEventsTest, EventsDuringStopAndShutdownNeitherDeadlockNorReachAGoneDialog) {
  StartWithServers();
  // Both events are armed before the window closes, so they arrive while the dialog is inside its
  // own Stop and Shutdown calls, where waiting for each other would hang the test.
  engine.RaiseDuring("Stop", {u"DShowEvent", u"Graph.Run.Failed"});
  engine.RaiseDuring("Shutdown", {u"DShowEvent", u"Error", u"Late", u"After the window."});
  dialog->close();
  dialog.reset();
  // Runs what is still queued after the dialog has been destroyed; an event that still pointed to
  // it would be handled here.
  Settle();
  for (const std::string& call : engine.Calls()) EXPECT_NE(call, "EventNotDelivered");
  EXPECT_EQ(Count("DestroyVendaroCore"), 1);
}

// The states are set directly on the fake engine and no session runs. Every case sets all five of
// them, so nothing carries over from the case before.
TEST_F(VendaroDlgEventsTest, StatusLineAndIconForEachState) {
  const struct {
    const char* what;
    // 0 is down, 1 connected and 2 reconnecting, for both servers.
    int primary;
    int backup;
    // 0 means the stream is publishing and 1 that it is not: with server state 1, stream state 0
    // gives "Streaming to Primary" and stream state 1 no more than "Connected".
    int primaryStream;
    int backupStream;
    // 1 is recording; 2 adds nothing to the line.
    int archive;
    std::string line;
    int bitmap;
  } cases[] = {
      {"connected by hand", 1, 0, 1, 1, 2, "Connected", kStatusConnected},
      {"both publish", 1, 1, 0, 0, 2, "Streaming to Primary and Backup...", kStatusStream},
      {"the backup alone", 0, 1, 1, 0, 2, "Streaming to Backup...", kStatusStream},
      {"archive state 2 alone", 0, 0, 1, 1, 2, "", 0},
      {"recording alone", 0, 0, 1, 1, 1, "Encoding to file...", kStatusFile},
      {"recording and the primary", 1, 0, 0, 1, 1, "Encoding to file and Streaming to Primary...",
       kStatusFileAndStream},
      {"primary reconnecting, backup publishing", 2, 1, 1, 0, 2,
       "Attempting to reconnect to Primary and Streaming to Backup...", kStatusStream},
      {"primary reconnecting alone", 2, 0, 1, 1, 2, "Attempting to reconnect to Primary...", kStatusConnected},
  };
  StartWithServers();
  static_cast<CheckBox*>(dialog->Panel()->GetDlgItem(kSaveBox))->SetCheck(1);
  // The names a session would have left behind. They must equal those given to SetStreamState and
  // SetFileState below, or the dialog would ask about other streams and files.
  dialog->m_streamNames = {u"show"};
  dialog->m_archiveNames = {u"/tmp/show.flv"};
  for (const auto& c : cases) {
    engine.SetServerState(kPrimary, c.primary);
    engine.SetServerState(kBackup, c.backup);
    engine.SetStreamState(kPrimary, "show", c.primaryStream);
    engine.SetStreamState(kBackup, "show", c.backupStream);
    engine.SetFileState(u"/tmp/show.flv", c.archive);
    dialog->UpdateConnectionUi();
    EXPECT_EQ(StatusLine(), c.line) << c.what;
    EXPECT_EQ(dialog->StatusBitmap(), c.bitmap) << c.what;
    // A reconnecting server counts as up: with states 2 and 0 the button reads "Disconnect" and
    // the address is locked. Recording alone, with 0 and 0, leaves "Connect" and an open address
    // box.
    const bool serverUp = c.primary != 0 || c.backup != 0;
    EXPECT_EQ(Utf16ToUtf8(GetWindowText(dialog->Panel()->GetDlgItem(kConnect))), serverUp ? "Disconnect" : "Connect")
        << c.what;
    EXPECT_EQ(dialog->Panel()->GetDlgItem(kUrl)->isEnabled(), !serverUp) << c.what;
  }
}

}  // namespace
