// The main dialog's statistics: timer 1's poll of the engine's figures for the two statistics
// pages, and at the stop the pages' blocks into the session log file and the usage report.
#include "engine/ICoreSettings.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/Window.h"
#include "profile/panel/TabSettings.h"
#include "vendarodlg/DialogStatusEncoding.h"
#include "vendarodlg/DialogStatusServer.h"
#include "vendarodlg/EngineInterface.h"
#include "vendarodlg/VendaroDlg.h"

namespace {
// Reads the control itself, not the panel's member, so it needs no CommitControls before it.
// Without a panel the box counts as not ticked.
bool BoxChecked(const CTabSettings* panel, int id) {
  return panel != nullptr && static_cast<CheckBox*>(panel->GetDlgItem(id))->GetCheck() != 0;
}

std::u16string PanelText(const CTabSettings* panel, int id) {
  return panel != nullptr ? GetWindowText(panel->GetDlgItem(id)) : std::u16string();
}
}  // namespace

bool CVendaroDlg::IsVideoChecked() { return BoxChecked(m_panel, tabsettings::kVideoBox); }

bool CVendaroDlg::IsAudioChecked() { return BoxChecked(m_panel, tabsettings::kAudioBox); }

std::u16string CVendaroDlg::PrimaryServerUrl() { return PanelText(m_panel, tabsettings::kUrl); }

std::u16string CVendaroDlg::BackupServerUrl() { return PanelText(m_panel, tabsettings::kBackupUrl); }

// Skips the round when there is no engine interface or no log page. The encoding figures are
// fetched each time, the server figures only while the stream box is ticked.
void CVendaroDlg::PollStatistics() {
  auto* settings = EngineInterface<VDCore::ICoreSettings>(m_engine);
  if (settings == nullptr || m_logTab == nullptr) return;
  EncodingStatistics statistics;
  settings->GetStatistics(&statistics);
  m_logTab->StatusEncoding()->UpdateStatistics(this, &statistics);
  if (BoxChecked(m_panel, tabsettings::kStreamBox)) {
    publish::StatisticsTable servers;
    settings->GetConnectionStates(servers);
    m_logTab->StatusServer()->UpdateStatistics(this, servers);
  }
}

// The timer is killed first, so no new poll is triggered while the session closes. The engine is
// then stopped before the pages are asked for their totals. The result is that of the engine's
// stop, or S_OK without an engine, whatever happens to the statistics.
HRESULT CVendaroDlg::FinishSessionStatistics() {
  KillTimer(kStatisticsTimer);
  const HRESULT result = m_engine != nullptr ? m_engine->Stop() : S_OK;
  if (m_logTab == nullptr) return result;
  StatisticsTexts texts;
  // One call gives both forms: the returned block goes to the log file, and texts goes to the
  // usage report. An empty block means neither is written.
  const std::u16string encoding = m_logTab->StatusEncoding()->GetEncodingStatistics(texts);
  if (!encoding.empty()) {
    WriteLogFile(encoding, false);
    m_usageReporter.ReportEncodingStatistics(texts);
  }
  if (BoxChecked(m_panel, tabsettings::kStreamBox)) {
    DialogStatusServer::Texts servers;
    const std::u16string publishing = m_logTab->StatusServer()->GetPublishingStatistics(servers);
    if (!publishing.empty()) {
      WriteLogFile(publishing, true);
      m_usageReporter.ReportPublishingStatistics(servers);
    }
  }
  return result;
}
