/*
 * Runs the log page: the log view, the file logging choice and the two statistics pages. The
 * constructor creates the controls, OnInitDialog prepares them, and InitStatisticsTabs then makes
 * the pages. m_logToFile and m_logDirectory hold the state. The handlers change these members, ask
 * the owner to open or close the file, and then call DoDataExchange(false) and EnableControls so
 * that the controls follow the members.
 */
#include "vendarodlg/EncodingLog.h"

#include <QPlainTextEdit>

#include "platform/ui/Button.h"
#include "platform/ui/CCustomStaticText.h"
#include "platform/ui/CEditFlat.h"
#include "platform/ui/CTabCtrlStatistics.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/DialogDirectory.h"
#include "platform/ui/QtText.h"
#include "platform/ui/StaticControls.h"
#include "platform/ui/Window.h"
#include "vendarodlg/DialogStatusEncoding.h"
#include "vendarodlg/DialogStatusServer.h"

namespace {
constexpr int kStatisticsLabel = 1220;

QWidget* MakeLogView(QWidget* parent) { return new CEditFlat(parent, true); }

const DialogTemplate kTemplate{
    136,
    u"",
    635,
    219,
    u"MS Shell Dlg",
    8,
    WS_CHILD,
    {{&MakeControl<CheckBox>, kLogToFileBox, u"Log To File", 8, 6, 60, 10, WS_TABSTOP},
     {&MakeControl<Button>, kLogDirectoryButton, u"Log Directory...", 72, 4, 70, 14, WS_TABSTOP},
     {&MakeControl<CCustomStaticText>, kLogDirectoryText, u"", 148, 6, 240, 10, 0},
     {&MakeLogView, kLogView, u"", 8, 22, 380, 190, WS_TABSTOP},
     {&MakeStatic, kStatisticsLabel, u"Statistics", 396, 6, 60, 10, 0},
     {&MakeControl<CTabCtrlStatistics>, kStatisticsTabs, u"", 396, 20, 232, 192, 0}}};
}  // namespace

CEncodingLog::CEncodingLog(EncodingLogOwner& owner, QWidget* parent) : Dialog(parent), m_owner(&owner) {
  Create(kTemplate);
}

// The cast is unchecked and relies on MakeLogView having made the control with this id.
QPlainTextEdit* CEncodingLog::LogView() const {
  return static_cast<CEditFlat*>(GetDlgItem(kLogView))->TextEdit();
}

bool CEncodingLog::OnInitDialog() {
  for (int id : {kLogToFileBox, kLogDirectoryButton}) GetDlgItem(id)->setToolTip(ToQString(OnToolTipNeedText(id)));
  auto* view = static_cast<CEditFlat*>(GetDlgItem(kLogView));
  view->SetFlatFrame(false);
  view->TextEdit()->setReadOnly(true);
  ApplyControlColours(*this, CtlColorHandlerById([this](WindowClass window, UINT request, int id) {
                        return OnCtlColor(window, request, id);
                      }));
  // The members go into the controls first. EnableControls then reads m_logToFile, not the box, to
  // decide on the directory controls.
  DoDataExchange(false);
  EnableControls(true);
  return true;
}

void CEncodingLog::InitStatisticsTabs() {
  auto* tabs = static_cast<CTabCtrlStatistics*>(GetDlgItem(kStatisticsTabs));
  // The callback's page number must match the InsertItem order below: 0 is encoding, the other is
  // publishing. The pages belong to the parent passed in; the two members only point to them.
  tabs->CreatePages([this](int page, QWidget* parent) -> QWidget* {
    if (page == 0) {
      m_statusEncoding = new DialogStatusEncoding(parent);
      m_statusEncoding->OnInitDialog();
      return m_statusEncoding;
    }
    m_statusServer = new DialogStatusServer(parent);
    m_statusServer->OnInitDialog();
    return m_statusServer;
  });
  tabs->InsertItem(0, u"Encoding     ");
  tabs->InsertItem(1, u"Publishing      ");
  tabs->SelectPage(0);
  connect(tabs, &PageTabControl::PagesUpdated, this, &CEncodingLog::LayoutStatistics);
  // Called once directly to place the pages just made; later calls come from PagesUpdated and from
  // resizing.
  LayoutStatistics();
}

void CEncodingLog::LayoutStatistics() {
  auto* tabs = static_cast<CTabCtrlStatistics*>(GetDlgItem(kStatisticsTabs));
  // A resize can arrive before the template's controls exist.
  if (tabs == nullptr) return;
  // The statistics stay at the right edge, 10 pixels above the bottom, and the log view gets the
  // rest. In a page 1000 wide with tabs 400 wide, the tabs start at 600, and a view at x 12
  // becomes 600 - 6 - 12 = 582 wide.
  tabs->move(width() - tabs->width(), height() - 10 - tabs->height());
  for (int page = 0; page < 2; ++page) {
    // A page that doesn't exist yet is skipped, since the layout also runs before
    // InitStatisticsTabs.
    if (QWidget* shown = tabs->Page(page)) shown->move(tabs->pos() + QPoint(5, 21));
  }
  if (auto* label = GetDlgItem(kStatisticsLabel)) label->move(tabs->x(), label->y());
  // The log view takes the room left of the statistics.
  if (QWidget* view = GetDlgItem(kLogView)) view->resize(std::max(0, tabs->x() - 6 - view->x()), view->height());
}

void CEncodingLog::resizeEvent(QResizeEvent* event) {
  Dialog::resizeEvent(event);
  LayoutStatistics();
}

void CEncodingLog::EnableControls(bool enable) {
  GetDlgItem(kLogToFileBox)->setEnabled(enable);
  // The directory matters only while logging to a file is on, so its controls need both
  // conditions.
  const bool directory = enable && m_logToFile != 0;
  GetDlgItem(kLogDirectoryButton)->setEnabled(directory);
  GetDlgItem(kLogDirectoryText)->setEnabled(directory);
}

// With save the controls are read into the members, otherwise the members are written to the
// controls. A caller that has just changed a member must pass false, or the old control text would
// overwrite it.
void CEncodingLog::DoDataExchange(bool save) {
  auto* box = static_cast<CheckBox*>(GetDlgItem(kLogToFileBox));
  if (save) {
    m_logToFile = box->GetCheck();
    m_logDirectory = GetWindowText(GetDlgItem(kLogDirectoryText));
  } else {
    box->SetCheck(m_logToFile);
    SetWindowText(GetDlgItem(kLogDirectoryText), m_logDirectory);
  }
}

ControlColours CEncodingLog::OnCtlColor(WindowClass window, UINT, int) const {
  if (window == WindowClass::Edit) return {look::kText, look::kDark, look::kDark};
  return {look::kText, look::kPanel, look::kPanel};
}

std::u16string CEncodingLog::OnToolTipNeedText(int id) const {
  if (id == kLogToFileBox) return u"Enable Logging";
  if (id == kLogDirectoryButton) return u"Select Log Directory";
  return {};
}

void CEncodingLog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(look::kPanel));
}

void CEncodingLog::OnCommand(int id) {
  if (id == kLogToFileBox) {
    OnLogToFile();
  } else if (id == kLogDirectoryButton) {
    OnLogDirectory();
  } else {
    Dialog::OnCommand(id);
  }
}

// The box is read into the member first, because the refresh below writes the member back to the
// box and would undo the click.
void CEncodingLog::OnLogToFile() {
  m_logToFile = static_cast<CheckBox*>(GetDlgItem(kLogToFileBox))->GetCheck();
  if (!m_owner->IsLogFileOpen()) m_owner->OpenLogFile();
  DoDataExchange(false);
  EnableControls(true);
}

void CEncodingLog::OnLogDirectory() {
  DialogDirectory chooser(this, u"Select a directory for encoding log files.", m_logDirectory);
  // Cancel or choosing the same directory leaves the open file alone.
  if (chooser.DoModal() == IDOK && chooser.GetPath() != m_logDirectory) {
    m_owner->CloseLogFile();
    m_previousLogDirectory = m_logDirectory;
    m_logDirectory = chooser.GetPath();
    // With logging off the new directory is simply kept and no file is opened. With logging on, a
    // failed open shows the error, puts the former directory back and returns the focus to the
    // button for another try.
    if (m_logToFile != 0 && !m_owner->OpenLogFile()) {
      m_owner->ShowError(5);
      m_logDirectory = m_previousLogDirectory;
      GetDlgItem(kLogDirectoryButton)->setFocus();
    }
  }
  DoDataExchange(false);
  EnableControls(true);
}
