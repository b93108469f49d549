// The main dialog's messages and log lines: warnings and fixed errors with the taskbar alert, the
// time-stamped lines of the log view and the session log file, and opening that file.
#include <QPlainTextEdit>
#include <QScrollBar>
#include <ctime>

#include "engine/LogStamp.h"
#include "platform/ui/CVMSG.h"
#include "platform/ui/QtText.h"
#include "platform/ui/UiThread.h"
#include "platform/ui/Window.h"
#include "vendarodlg/CrashReport.h"
#include "vendarodlg/VendaroDlg.h"

namespace {
// Reports messages as boxes, lines in the log view and lines in the session log file. ShowWarning
// writes to the file before it shows the box, and ShowError takes the same path with fixed texts.
// LogMessage sends one finished line to both the view and the file. View lines go through PostCall
// and OnEngineMessage, while file lines are written directly by the caller. The log tab's
// m_logToFile switches the file lines on, and OpenLogFile clears it when the file cannot be
// opened.
struct ErrorRow {
  const char16_t* title;
  const char16_t* text;
  UINT flags;
};

constexpr ErrorRow kErrors[] = {
    {u"Video capture device not selected.", u"Please select video capture device connected to your system.", 0x40},
    {u"Audio capture device not selected.", u"Please select audio capture device connected to your system.", 0x40},
    {u"Problem capturing audio/video data",
     u"Encoding process is stopped due to audio/video capture device removal. Please attach the capture device and "
     u"start encoding again.",
     0x30},
    {u"Problem capturing audio/video data",
     u"Encoding process is stopped due to an error encountered in the encoding process. Restarting the encoding "
     u"session.",
     0x40},
    {u"Problem writing log file",
     u"Could not create log file. Please check that the path is valid and path specified has write permissions.",
     0x40},
};

// The line end is added in both cases, so callers pass text without one; raw only leaves out the
// time stamp.
std::u16string Line(const std::u16string& text, bool raw) {
  return (raw ? text : StampLogLine(std::time(nullptr), text)) + u"\r\n";
}
}  // namespace

int CVendaroDlg::ShowWarning(const std::u16string& title, const std::u16string& text, UINT flags) {
  WriteLogFile(title + u" : " + text, false);
  BlinkTaskbarButton(14, 1, 0);
  ShowMessageBox(title, text, flags);
  return 1;
}

void CVendaroDlg::ShowError(int code) {
  // Codes count from 1: code 1 takes the first row and 5 the last, while 0 or 6 does nothing. The
  // order of the rows is therefore part of the contract with the callers.
  if (code < 1 || code > static_cast<int>(std::size(kErrors))) return;
  const ErrorRow& row = kErrors[code - 1];
  ShowWarning(row.title, row.text, row.flags);
}

int CVendaroDlg::ShowMessageBox(const std::u16string& title, const std::u16string& text, UINT flags) {
  // Without the leading :: this would call the member itself again, without end.
  return ::ShowMessageBox(title, text, flags);
}

void CVendaroDlg::BlinkTaskbarButton(int, int, int) { FlashWindow(this); }

void CVendaroDlg::LogMessage(const std::u16string& text, bool raw) {
  // Stamped once here and passed on as raw, so the view and the file show the same time.
  const std::u16string line = raw ? text : StampLogLine(std::time(nullptr), text);
  AddToLogView(line, true);
  WriteLogFile(line, true);
}

int CVendaroDlg::AddToLogView(const std::u16string& text, bool raw) {
  // The line is built before posting, so its stamp is the time of this call, and the posted call
  // owns its own copy.
  PostCall(this, [this, line = Line(text, raw)] { OnEngineMessage(WM_ENGINE_APPEND_LOG, line, {}); });
  return 0;
}

HRESULT CVendaroDlg::WriteLogFile(const std::u16string& text, bool raw) {
  // Read on the engine's threads as well: the tab and its value live as long as the engine.
  if (m_logTab == nullptr) return E_FAIL;
  // With logging switched off the text is dropped and the result is still S_OK.
  if (m_logTab->m_logToFile != 0) m_logFile.WriteLine(Line(text, raw));
  return S_OK;
}

void CVendaroDlg::AppendToLogView(const std::u16string& line) {
  QPlainTextEdit* view = m_logTab->LogView();
  // insertPlainText writes at the cursor, which a click may have moved into older lines.
  view->moveCursor(QTextCursor::End);
  view->insertPlainText(ToQString(line));
  view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
}

bool CVendaroDlg::OpenLogFile() {
  if (m_logTab->m_logToFile == 0) return false;
  if (m_logTab->m_logDirectory.empty()) {
    m_logTab->m_logDirectory = m_videoFolder;
    m_logTab->DoDataExchange(false);
  }
  std::u16string path;
  MakeDefaultLogFileName(m_logTab->m_logDirectory, path);
  std::u16string message;
  if (m_logFile.OpenLogFileWithRename(path, message)) {
    WriteModuleVersionHeader(m_logFile);
    // Logged only now that the file is open, so the message can reach the file as well as the
    // view.
    if (!message.empty()) LogMessage(message, false);
    SetCrashReportLogFile(m_logFile.Path());
    return true;
  }
  // Cleared before ShowWarning, which also writes to the log file and would otherwise try the one
  // that failed to open.
  m_logTab->m_logToFile = 0;
  m_logTab->DoDataExchange(false);
  m_logTab->EnableControls(m_sessionState == 0);
  ShowWarning(u"Log file cannot be created.", u"Error opening log file.The application cannot create the log file.",
              0x40);
  return false;
}

bool CVendaroDlg::IsLogFileOpen() { return m_logFile.IsOpen(); }

void CVendaroDlg::CloseLogFile() {
  if (m_logFile.IsOpen()) m_logFile.Close();
}
