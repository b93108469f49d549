// The output page: the server checks and the Connect button over a recording output manager,
// auto-adjust and its mode, the duration fields, the file dialog, and the owner's Start button and
// "DVR Auto Record" box.
#include <QApplication>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include "media/framework/tests/ServerUrlCases.h"
#include "profile/panel/tests/LoadedPanel.h"
#include "profile/panel/tests/RecordingConnections.h"

namespace {

using namespace tabsettings;

// Exercises the output controls through clicks and typed text, with a recording object in the
// engine's place so that no server is contacted. Each test loads a panel, acts on its controls,
// and then compares three things: the calls that reached the connections object, the calls the
// owner recorded, and the resulting fields and enabled states. Tests that loop over a table load
// the panel again for each case or work on one panel in a fixed order. Clearing a record between
// steps limits the next comparison to the last action.
class OutputPageTest : public LoadedPanelTest {
 protected:
  // The recorder is in place before a test calls Load(), so the panel meets it from the start.
  OutputPageTest() { owner.engine = &connections; }

  std::vector<std::string> Warnings() const { return owner.CallsStartingWith("ShowWarning"); }

  RecordingConnections connections;
};

// Every case must end in one of two ways. An accepted pair of addresses gives four calls on the
// connections object and one refresh of the owner's connection display; a refused pair gives one
// warning and reaches neither. The owner is not cleared here, so the per-case counts rely on
// Load() starting with an empty record.
TEST_F(OutputPageTest, TheServerChecksOfTheConnectButton) {
  for (const urltest::ServerUrlCase& c : urltest::kServerUrlCases) {
    Load();
    connections.calls.clear();
    SetText(kUrl, c.primary);
    SetText(kBackupUrl, c.backup);
    Click(kConnect);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(Warnings().empty()) << c.what << ": " << ::testing::PrintToString(Warnings());
      // The four are ClearServers, SetReconnectPolicy, SetServers and ConnectServers, which the
      // next test compares in full.
      EXPECT_EQ(connections.calls.size(), 4u) << c.what;
      EXPECT_EQ(owner.Count("UpdateConnectionUi"), 1) << c.what;
    } else {
      ASSERT_EQ(Warnings().size(), 1u) << c.what;
      // Searching backwards from position 0 can match at the very start only, so a result of 0
      // means the warning begins with the expected title. The message text after the colon is left
      // open.
      EXPECT_EQ(Warnings()[0].rfind(std::string("ShowWarning ") + c.refusal + " : ", 0), 0u) << c.what << ": " << Warnings()[0];
      EXPECT_TRUE(connections.calls.empty()) << c.what;
      EXPECT_EQ(owner.Count("UpdateConnectionUi"), 0) << c.what;
    }
  }
}

// The servers are cleared and the reconnect policy is set before the new servers are handed over
// and connected. The reconnection {true, 3, 5} arrives as the closing "1 3 5" of the policy call.
// The primary address loses both trailing slashes but keeps its capital P.
TEST_F(OutputPageTest, ConnectHandsTheServersOverInOrderWithTheReconnection) {
  Load();
  owner.reconnection = {true, 3, 5};
  SetText(kUrl, u"rtmp://Primary:1935/live//");
  SetText(kBackupUrl, u"rtmp://backup/live");
  Click(kConnect);
  EXPECT_EQ(connections.calls,
            (std::vector<std::string>{"ClearServers", "SetReconnectPolicy 0 1 3 5",
                                      "SetServers rtmp://Primary:1935/live Primary [] 0 rtmp://backup/live Backup [] 0",
                                      "ConnectServers"}));
  EXPECT_TRUE(Warnings().empty());
  EXPECT_TRUE(connections.waitCursorWhileConnecting);
  // A null override cursor means that the wait cursor seen during the connection was taken off
  // again; one left on Qt's stack would stay over the whole application.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  // Connected, the addresses show as connected and cannot be edited; the Connect button can.
  EXPECT_EQ(Text(kUrl), u"rtmp://Primary:1935/live");
  // Reads the controls back into the fields first, so that the enabling rules work with the
  // trimmed address now shown.
  panel->UpdateData(true);
  panel->EnableStreamControls(true);
  EXPECT_FALSE(Enabled(kUrl));
  EXPECT_FALSE(Enabled(kBackupUrl));
  EXPECT_FALSE(Enabled(kUrlLabel));
  EXPECT_TRUE(Enabled(kConnect));
  EXPECT_TRUE(Enabled(kStream));
}

// One server refuses while the other connects, in both directions. The warning must name the
// refusing server alone, and the successful connection must still lock both address fields.
TEST_F(OutputPageTest, AServerThatDoesNotConnectIsReportedOnItsOwn) {
  const struct {
    const char* refusing;
    std::vector<std::string> warnings;
  } cases[] = {
      {"rtmp://backup/live",
       {"ShowWarning Problem with Backup Server : Failure to connect to backup server. Please verify that your Server "
        "URL and application name are valid and that your Internet connection is working and retry. (64)"}},
      {"rtmp://host/live",
       {"ShowWarning Problem with Primary Server : Failure to connect to primary server. Please verify that your "
        "Server URL and application name are valid and that your Internet connection is working and retry. (64)"}},
  };
  for (const auto& c : cases) {
    Load();
    connections.refusing = {c.refusing};
    SetText(kUrl, u"rtmp://host/live");
    SetText(kBackupUrl, u"rtmp://backup/live");
    Click(kConnect);
    EXPECT_EQ(Warnings(), c.warnings) << c.refusing;
    // The other server is connected: its label stays disabled, the addresses with it.
    panel->EnableStreamControls(true);
    EXPECT_FALSE(Enabled(kUrl)) << c.refusing;
    EXPECT_EQ(Enabled(kUrlLabel), std::string(c.refusing) == "rtmp://host/live") << c.refusing;
    EXPECT_EQ(Enabled(kBackupUrlLabel), std::string(c.refusing) == "rtmp://backup/live") << c.refusing;
  }
}

// The click handler decides by the button's own text. The first click connects; the test then
// writes the new text itself and clears both records, so that what follows belongs to the
// disconnection. Afterwards the address and its label must be editable again.
TEST_F(OutputPageTest, DisconnectIsAnyOtherButtonText) {
  Load();
  SetText(kUrl, u"rtmp://host/live");
  Click(kConnect);
  SetText(kConnect, u"Disconnect");
  connections.calls.clear();
  owner.Clear();
  Click(kConnect);
  EXPECT_EQ(connections.calls, std::vector<std::string>{"DisconnectServers"});
  EXPECT_EQ(owner.calls, std::vector<std::string>{"UpdateConnectionUi"});
  panel->EnableStreamControls(true);
  EXPECT_TRUE(Enabled(kUrl));
  EXPECT_TRUE(Enabled(kUrlLabel));
}

// Streaming and saving both start switched on, and three clicks go through saving only, neither,
// and streaming only. Start needs at least one of the two, while the DVR box needs streaming.
TEST_F(OutputPageTest, TheStartButtonAndTheDvrBoxFollowTheOutputSwitches) {
  Load();
  // These two controls belong to the owner's window, so they are fetched from the owner and not by
  // a panel item lookup.
  QWidget* start = owner.OwnerControl(kOwnerStartButton);
  auto* dvr = qobject_cast<CheckBox*>(owner.OwnerControl(kOwnerDvrAutoRecordBox));
  Click(kStreamBox);  // off; saving is on
  EXPECT_TRUE(start->isEnabled());
  EXPECT_EQ(dvr->GetCheck(), 0);
  EXPECT_FALSE(dvr->isEnabled());
  EXPECT_FALSE(Enabled(kUrl));
  EXPECT_FALSE(Enabled(kConnect));
  EXPECT_FALSE(Enabled(kAutoAdjustBox));
  Click(kSaveBox);  // both off
  EXPECT_FALSE(start->isEnabled());
  EXPECT_FALSE(Enabled(kFile));
  Click(kStreamBox);  // streaming only
  EXPECT_TRUE(start->isEnabled());
  EXPECT_TRUE(dvr->isEnabled());
  // Switching streaming on again enables the DVR box but does not bring back a tick.
  EXPECT_EQ(dvr->GetCheck(), 0);
  EXPECT_TRUE(Enabled(kUrl));
  EXPECT_TRUE(Enabled(kAutoAdjustBox));
}

// Both refusals must undo the click completely: the box is unticked again, the stored value stays
// 0, and in the first case the mode buttons stay disabled too.
TEST_F(OutputPageTest, AutoAdjustIsRefusedWithSeveralRowsOrWithoutStreaming) {
  Load();
  Click(kRowBox[1]);
  ASSERT_EQ(panel->m_bitrateRows.size(), 2u);
  owner.Clear();
  Click(kAutoAdjustBox);
  EXPECT_EQ(Warnings(), std::vector<std::string>{"ShowWarning Auto Adjust Not Supported : AutoAdjust is not supported "
                                                 "if you stream multiple bit rates. (64)"});
  EXPECT_EQ(Box(kAutoAdjustBox)->GetCheck(), 0);
  EXPECT_EQ(panel->m_autoAdjust, 0);
  EXPECT_FALSE(Enabled(kDropFrames));

  Click(kRowBox[1]);
  ASSERT_EQ(panel->m_bitrateRows.size(), 1u);
  // SetCheck() moves the tick without the work of a click. Clicking the Stream box would also
  // disable the auto-adjust box, as the Start button test shows, and this refusal could then not
  // be reached by a click.
  Box(kStreamBox)->SetCheck(0);
  owner.Clear();
  Click(kAutoAdjustBox);
  EXPECT_EQ(Warnings(), std::vector<std::string>{"ShowWarning Auto Adjust Disabled : Auto adjust is available only "
                                                 "during streaming. (64)"});
  EXPECT_EQ(Box(kAutoAdjustBox)->GetCheck(), 0);
  EXPECT_EQ(panel->m_autoAdjust, 0);
}

// Ticking the box has to settle on a mode. With neither mode set it takes drop frames and replaces
// the buffer of 3 by 1; with drop frames already set the 3 stays. Degrade quality with no minimum
// takes half of the first row's bit rate, 200 / 2 = 100, while a minimum of 150 that is already
// there is kept.
TEST_F(OutputPageTest, TheAutoAdjustModes) {
  const struct {
    const char* what;
    int dropFrames, degradeQuality;
    const char16_t* maxBuffer;
    const char16_t* minVideoBitrate;
    int storedDropFrames;
    const char16_t* storedMaxBuffer;
    const char16_t* storedMinVideoBitrate;
  } cases[] = {
      {"no mode yet: drop frames", 0, 0, u"3", u"", 1, u"1", u""},
      {"drop frames kept with its buffer", 1, 0, u"3", u"", 1, u"3", u""},
      {"degrade quality from half the first row", 0, 1, u"3", u"", 0, u"3", u"100"},
      {"degrade quality keeps its minimum", 0, 1, u"3", u"150", 0, u"3", u"150"},
  };
  for (const auto& c : cases) {
    Load();
    Box(kDropFrames)->SetCheck(c.dropFrames);
    Box(kDegradeQuality)->SetCheck(c.degradeQuality);
    // The buffer and the minimum bit rate are written to the fields directly because the
    // auto-adjust dialog edits them, while the modes are set on their buttons.
    panel->m_maxBuffer = c.maxBuffer;
    panel->m_minVideoBitrate = c.minVideoBitrate;
    // Makes the owner report a running encoding; the change then has to be passed on at once,
    // which the ToggleAutoAdjust count below checks.
    owner.encodingState = 1;
    Click(kAutoAdjustBox);
    EXPECT_EQ(panel->m_autoAdjust, 1) << c.what;
    EXPECT_EQ(panel->m_dropFrames, c.storedDropFrames) << c.what;
    EXPECT_EQ(Box(kDropFrames)->GetCheck(), c.storedDropFrames) << c.what;
    EXPECT_EQ(panel->m_maxBuffer, c.storedMaxBuffer) << c.what;
    EXPECT_EQ(panel->m_minVideoBitrate, c.storedMinVideoBitrate) << c.what;
    EXPECT_TRUE(Enabled(kDropFrames) && Enabled(kDegradeQuality) && Enabled(kAutoAdjustSettings)) << c.what;
    EXPECT_EQ(owner.Count("ToggleAutoAdjust"), 1) << c.what;
  }
}

// Choosing degrade quality fills the empty minimum with 100, half of the row's 200. The owner
// hears of a mode change while encoding only: the first click leaves the count at 0, and the
// second, made after encodingState is set, brings it to 1. Going back to drop frames also clears
// the per-frame quality switch.
TEST_F(OutputPageTest, TheModeButtons) {
  Load();
  Click(kAutoAdjustBox);
  panel->m_preservePerFrameQuality = 1;
  Click(kDegradeQuality);
  EXPECT_EQ(panel->m_degradeQuality, 1);
  EXPECT_EQ(panel->m_minVideoBitrate, u"100");
  EXPECT_EQ(owner.Count("ToggleAutoAdjust"), 0);
  owner.encodingState = 1;
  Click(kDropFrames);
  EXPECT_EQ(panel->m_dropFrames, 1);
  EXPECT_EQ(panel->m_preservePerFrameQuality, 0);
  EXPECT_EQ(owner.Count("ToggleAutoAdjust"), 1);
}

TEST_F(OutputPageTest, TheAutoAdjustDialogGetsTheRatesBelowTheFirstRowAndItsMode) {
  Load();
  Click(kAutoAdjustBox);
  // Raises the first row from 200 to 500 so that the dialog has more rates to offer; the list it
  // is given ends with the row's own 500.
  SetText(kRowBitrate[0], u"500");
  // Plays the user's part in the dialog: it changes the values in place, and the panel must store
  // them once the dialog is accepted.
  owner.editAutoAdjust = [](AutoAdjustDialogValues& values) {
    values.maxBuffer = u"4";
    values.dropFrames = false;
    values.degradeQuality = true;
    values.preservePerFrameQuality = true;
    values.minVideoBitrate = u"200";
  };
  Click(kAutoAdjustSettings);
  ASSERT_EQ(owner.Count("RunAutoAdjustDialog"), 1);
  // The buffer is 1 and the mode is drop frames because the box was ticked with no mode chosen.
  EXPECT_EQ(owner.autoAdjustGiven.maxBuffer, u"1");
  EXPECT_EQ(owner.autoAdjustGiven.minVideoBitrates, (std::vector<std::u16string>{u"100", u"200", u"350", u"500"}));
  EXPECT_TRUE(owner.autoAdjustGiven.dropFrames);
  EXPECT_FALSE(owner.autoAdjustGiven.degradeQuality);
  EXPECT_EQ(panel->m_maxBuffer, u"4");
  EXPECT_EQ(panel->m_degradeQuality, 1);
  EXPECT_EQ(panel->m_dropFrames, 0);
  EXPECT_EQ(panel->m_preservePerFrameQuality, 1);
  EXPECT_EQ(panel->m_minVideoBitrate, u"200");
  // The chosen mode survives the next reading of the controls.
  panel->UpdateData(true);
  EXPECT_EQ(panel->m_degradeQuality, 1);
  EXPECT_EQ(panel->m_dropFrames, 0);

  // Cancel stores nothing.
  owner.dialogResult = 2;
  // The edit still runs, so the 5 really is in the dialog's values and must be dropped because of
  // the result. The values handed in also show that the earlier accepted edit is the new starting
  // point.
  owner.editAutoAdjust = [](AutoAdjustDialogValues& values) { values.maxBuffer = u"5"; };
  Click(kAutoAdjustSettings);
  EXPECT_TRUE(owner.autoAdjustGiven.degradeQuality);
  EXPECT_EQ(owner.autoAdjustGiven.minVideoBitrate, u"200");
  EXPECT_EQ(panel->m_maxBuffer, u"4");
}

// Too large a value is pulled down to the upper bound while it is typed: 75 minutes become 59 and
// 1500 hours become 999. The bounds themselves and a small value such as 7 pass unchanged.
TEST_F(OutputPageTest, TheDurationFieldsStayInTheirRanges) {
  Load();
  // The duration fields can be typed into only after the limit box is ticked.
  Click(kLimitDurationBox);
  ASSERT_TRUE(Enabled(kMinutes));
  const struct {
    int id;
    const char* typed;
    const char16_t* shown;
  } cases[] = {
      {kMinutes, "75", u"59"}, {kMinutes, "59", u"59"}, {kHours, "1500", u"999"}, {kHours, "999", u"999"},
      {kHours, "7", u"7"},
  };
  for (const auto& c : cases) {
    Type(c.id, c.typed);
    EXPECT_EQ(Text(c.id), c.shown) << c.typed;
  }
  // An empty field is tolerated during typing and becomes 0 when the focus leaves it. A filled
  // field is not touched by leaving it: the minutes keep the 59 typed by the second case.
  Type(kHours, "");
  panel->OnDurationLeft(kHours);
  EXPECT_EQ(Text(kHours), u"0");
  panel->OnDurationLeft(kMinutes);
  EXPECT_EQ(Text(kMinutes), u"59");
}

// Each limit box governs its own fields, so ticking the size limit leaves the hours disabled.
// Switching saving off disables the whole group and also removes the size tick.
TEST_F(OutputPageTest, TheFileControlsFollowTheSaveBoxAndTheLimitBoxes) {
  Load();
  EXPECT_FALSE(Enabled(kLimitSize));
  Click(kLimitSizeBox);
  EXPECT_TRUE(Enabled(kLimitSize));
  EXPECT_TRUE(Enabled(kMbLabel));
  EXPECT_FALSE(Enabled(kHours));
  Click(kSaveBox);
  for (int id : {kFile, kBrowse, kLimitSizeBox, kLimitSize, kLimitDurationBox, kHours, kMinutesSpin})
    EXPECT_FALSE(Enabled(id)) << id;
  EXPECT_EQ(Box(kLimitSizeBox)->GetCheck(), 0);
  Click(kSaveBox);
  EXPECT_TRUE(Enabled(kFile));
  // The tick was removed together with saving, so switching saving back on must not enable the
  // size field by itself.
  EXPECT_FALSE(Enabled(kLimitSize));
}

// Accepts the save dialog with that path once it opens; keeps the name it proposed.
void AcceptSaveDialog(const QString& path, QString& proposed) {
  // The click on Browse does not return until the dialog closes, so this is queued beforehand and
  // runs inside the dialog's own event loop. The path is copied, but proposed is held by reference
  // and must live until the click returns.
  QTimer::singleShot(0, [path, &proposed] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->nameFilters(), (QStringList{"FLV Files (*.flv)", "F4V Files (*.f4v)"}));
    proposed = dialog->selectedFiles().value(0);
    dialog->selectFile(path);
    // accept() is a protected slot of QFileDialog, so it is called by name through the
    // meta-object.
    QMetaObject::invokeMethod(dialog, "accept");
  });
}

TEST_F(OutputPageTest, BrowseKeepsANameInTheVideoFolderAndAFullPathElsewhere) {
  QTemporaryDir videos, elsewhere;
  const struct {
    const char* what;
    std::u16string file;
    QString proposed;
    QString chosen;
    bool f4v;
    std::u16string stored;
  } cases[] = {
      {"an f4v name in the video folder while VP6 is selected", u"sample.flv", videos.filePath("sample.flv"),
       videos.filePath("sample.f4v"), false, u"sample.flv"},
      {"a file elsewhere for F4V output", u"sample.flv", videos.filePath("sample.flv"),
       elsewhere.filePath("clip.flv"), true, FromQString(elsewhere.filePath("clip.f4v"))},
      {"a full path is proposed as it stands", FromQString(elsewhere.filePath("old.flv")),
       elsewhere.filePath("old.flv"), videos.filePath("new"), false, u"new.flv"},
  };
  for (const auto& c : cases) {
    Load();
    owner.myVideosFolder = FromQString(videos.path());
    owner.f4vOutput = c.f4v;
    SetText(kFile, c.file);
    QString proposed;
    // Must come before the click, which blocks until the dialog has been accepted.
    AcceptSaveDialog(c.chosen, proposed);
    Click(kBrowse);
    EXPECT_EQ(proposed, c.proposed) << c.what;
    EXPECT_EQ(Text(kFile), c.stored) << c.what;
  }
}

}  // namespace
