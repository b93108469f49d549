// The main dialog's reactions to the engine's events (on the UI thread) and the connection and
// status display they refresh.
#include <QComboBox>

#include "platform/ui/Button.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/Window.h"
#include "profile/panel/TabSettings.h"
#include "vendarodlg/VendaroDlg.h"

namespace {
// Turns engine events into changes of session, log and display. OnEngineMessage either stops the
// session, reapplies the devices, logs, or calls UpdateConnectionUi. That method takes the targets
// from the panel's controls and the window's name lists, has their states read from the engine,
// and derives the status icon, status line and enabled controls from both the states and
// m_sessionState.
constexpr UINT MB_ICONEXCLAMATION = 0x30;
}  // namespace

void CVendaroDlg::OnEngineMessage(int message, const std::u16string& text1, const std::u16string& text2) {
  // Events arriving after the teardown are dropped, since the cases below use the engine and the
  // panel.
  if (m_destroyed) return;
  switch (message) {
    case WM_ENGINE_RUN_SUCCESS:
    case WM_ENGINE_CONNECTION:
      UpdateConnectionUi();
      break;
    case WM_ENGINE_RUN_FAILED:
      // A failed run ends a running session without restarting the previews; outside a session
      // only the display is refreshed.
      if (m_sessionState == 1) {
        StopEncoding(false);
        m_sessionState = 0;
      } else {
        UpdateConnectionUi();
      }
      break;
    case WM_ENGINE_APPEND_LOG:
      AppendToLogView(text1);
      break;
    case WM_ENGINE_ERROR: {
      const std::u16string line = text1 + u" " + text2;
      // Logged before the message box, so the entry exists while the box waits for the user. "A"
      // and "B" are logged as "A B" but shown as title and text.
      WriteLogFile(line, false);
      AddToLogView(line, false);
      BlinkTaskbarButton(14, 1, 0);
      ShowMessageBox(text1, text2, MB_ICONEXCLAMATION);
      break;
    }
    case WM_ENGINE_MAX_BUFFER:
      LogMessage(u"Encoding process is stopped due to an error encountered in the encoding process. Restarting the "
                 u"encoding session.",
                 false);
      break;
    case WM_ENGINE_DEVICE_LOST:
      StopEncoding(false);
      ShowError(3);
      break;
    case WM_ENGINE_DEVICE_ATTACHED:
      ApplyDeviceSelection(1);
      break;
    case WM_ENGINE_DISK_SPACE:
    case WM_ENGINE_WRONG_TIMESTAMP:
    case WM_ENGINE_H264_ERROR:
    case WM_ENGINE_NO_OUTPUT:
      // Unlike device loss, these stops pass true to the rebuild of the previews.
      StopEncoding(true);
      break;
    case WM_ENGINE_FRAME_RATE:
      // Both are needed: SourceSettings reads the member, while the user sees the list.
      m_panel->m_frameRate = text1;
      ShowInList(static_cast<QComboBox*>(m_panel->GetDlgItem(tabsettings::kFrameRateList)), text1);
      break;
    default:
      break;
  }
}

// The :: is required here and below: inside the class the bare name finds the member, which hides
// the free function.
int CVendaroDlg::GetConnectionState(const std::u16string& url) { return ::GetConnectionState(m_engine, url); }

int CVendaroDlg::GetStreamState(const std::u16string& url, const std::u16string& name) {
  return ::GetStreamState(m_engine, url, name);
}

int CVendaroDlg::GetArchiveState(const std::u16string& path) { return ::GetArchiveState(m_engine, path); }

OutputTargets CVendaroDlg::Targets() const {
  const CTabSettings& panel = *m_panel;
  // Reads the controls themselves, not the panel's members, so edits not yet copied to the members
  // count.
  const auto checked = [&panel](int id) { return static_cast<CheckBox*>(panel.GetDlgItem(id))->GetCheck() != 0; };
  return {checked(tabsettings::kStreamBox), GetWindowText(panel.GetDlgItem(tabsettings::kUrl)),
          GetWindowText(panel.GetDlgItem(tabsettings::kBackupUrl)), m_streamNames, checked(tabsettings::kSaveBox),
          m_archiveNames};
}

void CVendaroDlg::UpdateConnectionUi() {
  if (m_panel == nullptr) return;
  const OutputTargets targets = Targets();
  const OutputStates states = ReadOutputStates(m_engine, targets);
  std::u16string line = BuildStatusLine(states, targets);
  // The order sets the priority: recording while reconnecting shows kStatusFile, because
  // reconnecting is tested later. Reconnecting and connected share a bitmap, but only connected
  // replaces the built line.
  if (states.recording && states.Streaming()) {
    m_statusBitmap = kStatusFileAndStream;
  } else if (states.Streaming()) {
    m_statusBitmap = kStatusStream;
  } else if (states.recording) {
    m_statusBitmap = kStatusFile;
  } else if (states.Reconnecting()) {
    m_statusBitmap = kStatusConnected;
  } else if (states.Connected()) {
    m_statusBitmap = kStatusConnected;
    line = u"Connected";
  } else {
    m_statusBitmap = 0;
  }
  GetDlgItem(kStatusIcon)->setVisible(m_statusBitmap != 0);
  GetDlgItem(kStatusLine)->setVisible(m_statusBitmap != 0);

  CTabSettings& panel = *m_panel;
  if (QWidget* connect = panel.GetDlgItem(tabsettings::kConnect)) {
    // Reconnecting counts as up, so the button still offers Disconnect and the addresses stay
    // locked during the attempts. The address fields open only with no server, no session and the
    // stream box ticked.
    const bool serverUp = states.Connected() || states.Reconnecting();
    const bool idle = m_sessionState == 0;
    const bool streamBox = targets.streamOn;
    panel.GetDlgItem(tabsettings::kStreamBox)->setEnabled(!serverUp && idle);
    for (int id : {tabsettings::kUrl, tabsettings::kUrlLabel, tabsettings::kBackupUrl, tabsettings::kBackupUrlLabel})
      panel.GetDlgItem(id)->setEnabled(!serverUp && streamBox && idle);
    SetWindowText(connect, serverUp ? u"Disconnect" : u"Connect");
    // Recording needs both a server and a running session; a connection made while idle leaves the
    // button disabled.
    GetDlgItem(kRecordButton)->setEnabled(serverUp && m_sessionState == 1);
    connect->update();
  }
  SetWindowText(GetDlgItem(kStatusLine), line);
  GetDlgItem(kStatusIcon)->update();
}
