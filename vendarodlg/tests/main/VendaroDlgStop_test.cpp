// Stop, DVR and leaving the window with the fake engine: the engine's calls, the DVR requests
// with every field, the questions before leaving and the stop after device loss.
#include <QMouseEvent>

#include "platform/ui/CheckBox.h"
#include "vendarodlg/tests/main/SessionFixture.h"

namespace {

class VendaroDlgStopTest : public VendaroDlgSessionTest {
 protected:
  // A failed assertion here leaves only this helper, not the test that called it, which then runs
  // on without a session.
  void StartSession() {
    ASSERT_TRUE(SUCCEEDED(dialog->StartEncoding())) << LastShown();
    ASSERT_TRUE(dialog->IsEncoding());
  }
  // Counts over the engine's whole life, including the calls made for previews, and matches by
  // beginning so that arguments do not matter.
  int Count(const std::string& name) {
    int n = 0;
    for (const std::string& call : engine.Calls()) n += call.rfind(name, 0) == 0 ? 1 : 0;
    return n;
  }
};

// The controls are checked during the session and again after it, so one that stays locked after
// the stop is noticed.
TEST_F(VendaroDlgStopTest, StartAndStopMakeTheEngineCallsInOrderAndReturnTheControls) {
  Show();
  const std::size_t before = engine.Calls().size();
  dialog->OnStartClicked();
  ASSERT_TRUE(dialog->IsEncoding()) << LastShown();
  EXPECT_FALSE(Control(kOwnerStartButton)->isEnabled());
  EXPECT_TRUE(Control(kStopButton)->isEnabled());
  EXPECT_FALSE(Control(kOwnerInputVideoBox)->isEnabled());
  dialog->OnStopClicked();
  EXPECT_FALSE(dialog->IsEncoding());
  EXPECT_TRUE(Control(kOwnerStartButton)->isEnabled());
  EXPECT_FALSE(Control(kStopButton)->isEnabled());
  EXPECT_TRUE(Control(kOwnerInputVideoBox)->isEnabled());
  EXPECT_EQ(TextOf(Control(kRecordButton)), "Record");
  const std::vector<std::string> all = engine.Calls();
  const std::vector<std::string> calls(all.begin() + long(before), all.end());
  std::vector<std::string> names;
  // The expected list splits into 4 + 1 + 4 names. A session and a preview both run Stop,
  // SetSettings and Start; Prepare marks the session and BuildSourceGraph the preview.
  for (const std::string& call : calls) {
    for (const char* name : {"Stop", "SetSettings", "Prepare", "Start", "BuildSourceGraph"}) {
      if (call.rfind(name, 0) == 0) names.push_back(name);
    }
  }
  // The session's start, its stop, then the preview run again.
  EXPECT_EQ(names, (std::vector<std::string>{"Stop", "SetSettings", "Prepare", "Start", "Stop", "Stop", "SetSettings",
                                             "BuildSourceGraph", "Start"}));
}

// Every field of a DVR request, as text.
std::string Fields(const DVRSettings& d) {
  // The flags print as 0 or 1. One text for each request lets a whole series be compared at once,
  // with a readable difference on failure.
  return "start " + std::to_string(d.startNow) + " stop " + std::to_string(d.stopNow) + " from " +
         std::to_string(d.startRec) + " to " + std::to_string(d.stopRec) + " offsets " + std::to_string(d.begOffset) +
         " " + std::to_string(d.endOffset) + " length " + std::to_string(d.maxLen) + " append " +
         std::to_string(d.append);
}

// Ends just before the value of the append flag, so a test adds "0" or "1" to get the full
// request.
constexpr char kRecord[] = "start 1 stop 0 from -1 to -1 offsets 0 0 length 0 append ";
constexpr char kPause[] = "start 0 stop 1 from -1 to -1 offsets 0 0 length 0 append ";

// Three presses send record, pause and record, which leaves the recording on. The stop then adds a
// fourth request, a pause. Only the first of the four goes without the append flag.
TEST_F(VendaroDlgStopTest, RecordPressesSendTheAppendFlagFromTheSecondOnAndAStopPausesFirst) {
  engine.SetServerState("rtmp://127.0.0.1/live", 1);
  Show();
  StartSession();
  ASSERT_TRUE(Control(kRecordButton)->isEnabled());
  for (int press = 0; press < 3; ++press) dialog->OnRecordClicked();
  EXPECT_EQ(TextOf(Control(kRecordButton)), "Pause");
  dialog->OnStopClicked();
  Settle();
  std::vector<std::string> requests;
  for (const DVRSettings& request : engine.DvrRequests()) requests.push_back(Fields(request));
  EXPECT_EQ(requests, (std::vector<std::string>{std::string(kRecord) + "0", std::string(kPause) + "1",
                                                std::string(kRecord) + "1", std::string(kPause) + "1"}));
  EXPECT_EQ(TextOf(Control(kRecordButton)), "Record");
  const std::string view = LogView();
  // Searching from the end finds the last of each command, and the stop command must be the later
  // one.
  EXPECT_NE(view.rfind(" : Stop DVR command received"), std::string::npos) << view;
  EXPECT_LT(view.rfind(" : Start DVR command received"), view.rfind(" : Stop DVR command received"));
  // The stop's pause came before the engine's stop.
  const std::vector<std::string> calls = engine.Calls();
  // The search runs backwards, so the range from the end to this position holds the calls made
  // after the last pause. Finding a Stop there shows that the engine was stopped later than the
  // recording was paused.
  const auto lastPause = std::find(calls.rbegin(), calls.rend(), "SendCommand(8)");
  ASSERT_NE(lastPause, calls.rend());
  EXPECT_NE(std::find(calls.rbegin(), lastPause, "Stop"), lastPause);

  // A new session starts without the append flag again.
  StartSession();
  // The session before had reached append 1, so a 0 here shows that the flag is reset between
  // sessions.
  dialog->OnRecordClicked();
  EXPECT_EQ(Fields(engine.DvrRequests().back()), std::string(kRecord) + "0");
}

TEST_F(VendaroDlgStopTest, ClosingAsksWhatIsPublishedOrRecordedAndNoKeepsTheSession) {
  const struct {
    const char* what;
    bool publishing;
    bool recording;
    std::string question;  // empty: closes without one
  } cases[] = {
      {"publishing and recording", true, true,
       "Stop Streaming : Streaming will stop if you exit now. Are you sure you want to exit? "},
      {"recording only", false, true,
       "Stop Encoding : Encoding will stop if you exit now. Are you sure you want to exit? "},
  };
  // Each round asks twice, through OnClose and through the window's own close, and answers no both
  // times.
  for (const auto& c : cases) {
    Show();
    StartSession();
    // Here 0 marks the stream as publishing and 1 as not. For the file below, 1 marks it as being
    // recorded and 2 as not. The file's name is known only once the session has started.
    engine.SetStreamState("rtmp://127.0.0.1/live", "livestream", c.publishing ? 0 : 1);
    engine.SetFileState(dialog->m_archiveNames.at(0), c.recording ? 1 : 2);
    // An answer of 2 is no and 1 is yes.
    dialog->answer = 2;
    dialog->OnClose();
    EXPECT_EQ(dialog->shown, std::vector<std::string>{c.question}) << c.what;
    EXPECT_TRUE(dialog->IsEncoding()) << c.what;
    EXPECT_TRUE(CallsNamed({"DestroyVendaroCore"}).empty()) << c.what;
    // Emptied so that the next comparison sees only the question of the second attempt.
    dialog->shown.clear();
    // The close box asks the same.
    dialog->close();
    EXPECT_EQ(dialog->shown, std::vector<std::string>{c.question}) << c.what;
    EXPECT_TRUE(CallsNamed({"DestroyVendaroCore"}).empty()) << c.what;
    // The answer goes back to yes and the session ends, so the next round, or the leaving below,
    // starts from a stopped state.
    dialog->answer = 1;
    dialog->StopEncoding(true);
  }
  // YES leaves.
  dialog->shown.clear();
  StartSession();
  dialog->OnExit();
  EXPECT_EQ(dialog->shown.size(), 1u);
  EXPECT_EQ(CallsNamed({"DestroyVendaroCore"}).size(), 1u);
}

// A connected server alone is no reason to ask, as nothing would be lost by leaving.
TEST_F(VendaroDlgStopTest, NothingPublishedOrRecordedClosesWithoutAQuestionAlsoWithAServerConnectedByHand) {
  engine.SetServerState("rtmp://127.0.0.1/live", 1);
  Show();
  // Called by hand to bring the button up to date with the engine's state at once.
  dialog->UpdateConnectionUi();
  EXPECT_EQ(TextOf(PanelControl(tabsettings::kConnect)), "Disconnect");
  dialog->close();
  EXPECT_TRUE(dialog->shown.empty());
  EXPECT_EQ(CallsNamed({"DestroyVendaroCore"}).size(), 1u);
}

TEST_F(VendaroDlgStopTest, DeviceLossStopsTheSessionAndThenSaysSo) {
  Show();
  StartSession();
  engine.Raise({u"DShowEvent", u"Graph.Stopped.DeviceLost"}, true);
  // The stop and its message are checked only after pending work has run.
  Settle();
  EXPECT_FALSE(dialog->IsEncoding());
  EXPECT_TRUE(Control(kOwnerStartButton)->isEnabled());
  EXPECT_EQ(dialog->shown, std::vector<std::string>{"Problem capturing audio/video data : Encoding process is stopped "
                                                    "due to audio/video capture device removal. Please attach the "
                                                    "capture device and start encoding again."});
}

TEST_F(VendaroDlgStopTest, ClicksWaitingWhenTheStopEndsAreDropped) {
  Show();
  StartSession();
  // A press on Start made while the stop runs: Qt would click the button once the stop is over.
  QWidget* start = Control(kOwnerStartButton);
  const QPointF at(start->width() / 2.0, start->height() / 2.0);
  // A click needs both the press and the release. The events are only queued here, and Qt's queue
  // owns and deletes them.
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QCoreApplication::postEvent(start, new QMouseEvent(type, at, start->mapToGlobal(at), Qt::LeftButton,
                                                       type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                       Qt::NoModifier));
  }
  // The click is already waiting when the stop begins and has to be gone when it ends.
  dialog->StopEncoding(true);
  Settle();
  EXPECT_FALSE(dialog->IsEncoding());
  // The one Prepare belongs to the session started above; a second would mean that the click had
  // got through. Start would not do for this, as the preview calls it too.
  EXPECT_EQ(Count("Prepare"), 1);
}

// With the stream publishing (0) and the file being recorded (1), the line has to name both.
TEST_F(VendaroDlgStopTest, TheStatusLineTellsWhatTheSessionDoes) {
  Show();
  StartSession();
  engine.SetStreamState("rtmp://127.0.0.1/live", "livestream", 0);
  engine.SetFileState(dialog->m_archiveNames.at(0), 1);
  dialog->UpdateConnectionUi();
  EXPECT_EQ(TextOf(Control(kStatusLine)), "Encoding to file and Streaming to Primary...");
}

}  // namespace
