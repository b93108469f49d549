// The main dialog's end of a session: the Stop button and the stops the engine's events ask for,
// the Record/Pause button's DVR requests, and the question before leaving while something is
// published or recorded.
#include "engine/IVendaroCore.h"
#include "platform/ui/CTabCtrlPretty.h"
#include "platform/ui/MouseInputBlocker.h"
#include "platform/ui/Window.h"
#include "profile/panel/TabSettings.h"
#include "vendarodlg/SessionRules.h"
#include "vendarodlg/VendaroDlg.h"

namespace {
constexpr DWORD kDvrRequestCommand = 8;
// The exclamation picture with YES and NO.
constexpr UINT kQuestionFlags = 0x31;
constexpr int kYes = 1;
}  // namespace

void CVendaroDlg::OnStopClicked() { StopEncoding(true); }

// Ends the session whether or not the engine stops without error, as the result of
// FinishSessionStatistics is not used. The restart flag is passed on to ApplyDeviceSelection.
void CVendaroDlg::StopEncoding(bool restart) {
  const WaitCursor wait;
  MouseInputBlocker clicks;
  SetWindowText(GetDlgItem(kStatusLine), u"Stopping...");
  // Both buttons are off while the stop runs. Start comes back near the end, once the state is 0
  // again.
  GetDlgItem(kOwnerStartButton)->setEnabled(false);
  GetDlgItem(kStopButton)->setEnabled(false);
  // DVR recording pauses on the servers before the streams go.
  QWidget* record = GetDlgItem(kRecordButton);
  // The button's label is the record of whether DVR is running. This has to come before
  // FinishSessionStatistics, which stops the engine that must pass the request on.
  if (record->isEnabled() && GetWindowText(record) == u"Pause") OnRecordClicked();
  FinishSessionStatistics();
  // Must follow the possible OnRecordClicked above, which clears the flag. The next session's
  // first request then counts as a first one again.
  m_firstDvrCommand = true;
  ApplyDeviceSelection(restart);
  m_sessionState = 0;
  SetIdleControlsEnabled(true);
  m_tabs->SelectPage(1);
  GetDlgItem(kOwnerStartButton)->setEnabled(true);
  for (int id : {kOwnerInputVideoBox, kOwnerOutputVideoBox, kOwnerAudioMetersBox}) GetDlgItem(id)->setEnabled(true);
  GetDlgItem(kOwnerStartButton)->setFocus();
  // Set in every case, because the label can still be "Pause" if the button was disabled and the
  // DVR request was skipped.
  SetWindowText(record, u"Record");
  clicks.DropPending();
  UpdateConnectionUi();
  // Comes last, so that the DVR event and the statistics reported above still fall within the open
  // usage session.
  m_usageReporter.CloseSession();
}

// The label names the action a click will take: "Record" sends a start and changes to "Pause", and
// "Pause" does the reverse. Any other label makes the click do nothing. StopEncoding calls this
// too, so changing either word means changing it there and in EnterSessionControls.
void CVendaroDlg::OnRecordClicked() {
  QWidget* button = GetDlgItem(kRecordButton);
  const std::u16string text = GetWindowText(button);
  if (text != u"Record" && text != u"Pause") return;
  const bool record = text == u"Record";
  // The second argument is false for the first request of a session and true for later ones.
  DVRSettings command = MakeDvrCommand(record, !m_firstDvrCommand);
  SetWindowText(button, record ? u"Pause" : u"Record");
  if (m_engine == nullptr) return;
  if (record) {
    LogMessage(u"Start DVR command received", false);
    CheckDvrStreamPrefixes();
    m_usageReporter.LogEvent(u"During_Encoding", u"DVR", u"DVR_Record");
  } else {
    LogMessage(u"Stop DVR command received", false);
    m_usageReporter.LogEvent(u"During_Encoding", u"DVR", u"DVR_Pause");
  }
  m_engine->SendCommand(kDvrRequestCommand, &command);
  m_firstDvrCommand = false;
}

// Looks up every stream on both servers, where state 0 counts as publishing, and every archive
// path, where state 1 counts as recording. If both are active, only the streaming question is
// asked. With nothing active it returns true without asking.
bool CVendaroDlg::ConfirmLeaving() {
  const std::u16string primary = GetWindowText(m_panel->GetDlgItem(tabsettings::kUrl));
  const std::u16string backup = GetWindowText(m_panel->GetDlgItem(tabsettings::kBackupUrl));
  bool streaming = false;
  for (const std::u16string& name : m_streamNames)
    streaming = streaming || GetStreamState(primary, name) == 0 || GetStreamState(backup, name) == 0;
  bool recording = false;
  for (const std::u16string& path : m_archiveNames) recording = recording || GetArchiveState(path) == 1;
  if (streaming) {
    return ShowMessageBox(u"Stop Streaming",
                          u"Streaming will stop if you exit now. Are you sure you want to exit? ", kQuestionFlags) == kYes;
  }
  if (recording) {
    return ShowMessageBox(u"Stop Encoding", u"Encoding will stop if you exit now. Are you sure you want to exit? ",
                          kQuestionFlags) == kYes;
  }
  return true;
}

void CVendaroDlg::OnClose() {
  if (m_panel == nullptr || !ConfirmLeaving()) return;
  // Set before close(), because Qt delivers the close event during that call and its handler would
  // otherwise see the old value.
  m_leaving = true;
  close();
}

void CVendaroDlg::OnExit() { OnClose(); }
