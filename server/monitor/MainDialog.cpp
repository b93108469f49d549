/*
 * Shows the services of the connected machines in a list and turns clicks into operations on them.
 * Rows stand in the order of the service control's table, so a row number is also the table's
 * index, and it is checked against the table before use. Buttons and double clicks go through
 * OnMessage, which runs the operation or hands the row to the monitor. After a change the monitor
 * posts kRefresh, and the list is rebuilt from the table.
 */
#include "MainDialog.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>

#include "ConnectDialog.h"
#include "Monitor.h"
#include "MonitorResources.h"
#include "MonitorStrings.h"
#include "OpenServiceConfiguration.h"

namespace {

// The row's bitmap is its data.
constexpr int kBitmapRole = Qt::UserRole;

using TemplateStyle::kDisabled;
using TemplateStyle::kTabStop;

// Buttons with an empty caption get their text in the constructor. The three operation buttons and
// the disconnect button start disabled, since what they may do depends on the selected row.
const WindowTemplate kMainTemplate = {
    MainDialog::kTemplate, "", 350, 262, "MS Shell Dlg", 8, 0,
    {{MakePicture, -1, "", 0, 0, 350, 38, 0},
     {MakeLabel, MainDialog::kHeading, "服务状态 :", 7, 43, 120, 9, 0},
     {MakeControl<QListWidget>, MainDialog::kServiceList, "", 7, 54, 250, 82, kTabStop},
     {MakeControl<QListWidget>, MainDialog::kLogList, "", 7, 142, 250, 90, kTabStop},
     {MakeControl<QPushButton>, MainDialog::kStart, "", 265, 54, 78, 14, kTabStop | kDisabled},
     {MakeControl<QPushButton>, MainDialog::kStop, "", 265, 71, 78, 14, kTabStop | kDisabled},
     {MakeControl<QPushButton>, MainDialog::kRestart, "", 265, 88, 78, 14, kTabStop | kDisabled},
     {MakeControl<QPushButton>, MainDialog::kConfigure, "&配置服务", 265, 105, 78, 14, kTabStop},
     {MakeControl<QPushButton>, MainDialog::kServiceManager, "", 265, 122, 78, 14, kTabStop},
     {MakeControl<QPushButton>, MainDialog::kConnect, "", 265, 142, 78, 14, kTabStop},
     {MakeControl<QPushButton>, MainDialog::kDisconnect, "&断开连接", 265, 159, 78, 14, kTabStop | kDisabled},
     {MakeControl<QPushButton>, IDOK, "&确定", 265, 201, 78, 14, kTabStop},
     {MakeControl<QPushButton>, MainDialog::kExitButton, "", 265, 218, 78, 14, kTabStop}}};

// A row: its bitmap at the left, the label 22 pixels from the left edge, centred vertically,
// in the highlight colours when selected.
class ServiceRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The bitmap is centred by half the spare height: 12 pixels high in a 16 pixel row, it starts
    // 2 pixels down.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        const QPalette& palette = option.palette;
        painter->fillRect(option.rect, selected ? palette.highlight() : palette.base());
        const QImage& bitmap = LoadMonitorResource(index.data(kBitmapRole).toInt());
        painter->drawImage(option.rect.left(), option.rect.top() + (option.rect.height() - bitmap.height()) / 2, bitmap);
        painter->setPen(selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text));
        painter->setFont(option.font);
        painter->drawText(option.rect.adjusted(22, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(Qt::DisplayRole).toString());
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), MainDialog::kRowHeight};
    }
};

} // namespace

// The order matters from the list onwards. The selection signal is connected and the status bar
// made before row 0 is selected, because that selection runs OnSelected, which sets the buttons
// and writes the description to the bar. With no services nothing is selected and the buttons stay
// off.
MainDialog::MainDialog(Monitor& monitor) : m_monitor(monitor)
{
    Create(kMainTemplate);
    // Both sheets take this dialog as their parent, so a new dialog must hand itself over again.
    m_monitor.QrzSheet().Init(this);
    m_monitor.QrzasSheet().Init(this);
    SetControlText(this, MonitorString(IDS_TITLE));
    if (auto* banner = qobject_cast<QLabel*>(findChild<QWidget*>("-1")))
        banner->setPixmap(QPixmap::fromImage(LoadMonitorResource(IDB_BANNER)));
    for (auto [id, text] : {std::pair{kStart, IDS_START_SERVICE}, {kStop, IDS_STOP_SERVICE},
                            {kRestart, IDS_RESTART_SERVICE}, {kServiceManager, IDS_MANAGE_SERVICES},
                            {kConnect, IDS_CONNECT}, {kExitButton, IDS_EXIT}})
        SetControlText(GetDlgItem(id), MonitorString(text));
    qobject_cast<QPushButton*>(GetDlgItem(IDOK))->setDefault(true);

    m_services = qobject_cast<QListWidget*>(GetDlgItem(kServiceList));
    m_log = qobject_cast<QListWidget*>(GetDlgItem(kLogList));
    m_services->setItemDelegate(new ServiceRowDelegate(m_services));
    m_services->setUniformItemSizes(true);
    connect(m_services, &QListWidget::currentRowChanged, this, &MainDialog::OnSelected);
    // A double click switches the service: a running one is stopped, a stopped one started.
    connect(m_services, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        const int row = m_services->row(item);
        // The row is checked because the table may have been rebuilt before the posted refresh
        // reaches the list.
        if (row < 0 || static_cast<size_t>(row) >= m_monitor.Control().Services().size()) return;
        const bool running = m_monitor.Control().Services()[static_cast<size_t>(row)].running;
        OnMessage(kOperation, static_cast<uint64_t>(row), running ? ServiceControl::kStop : ServiceControl::kStart);
    });

    m_statusBar = new QStatusBar(this);
    SetControlId(m_statusBar, kStatusBar);
    m_statusBar->setSizeGripEnabled(false);
    const int barHeight = m_statusBar->sizeHint().height();
    m_statusBar->setGeometry(0, height() - barHeight, width(), barHeight);

    m_monitor.Control().ScanServices();
    Fill();
    setModal(true);
    CenterOnWorkArea(this);
    m_services->setFocus();
    m_services->setCurrentRow(0);
}

// Appends the rows, so the list must be empty here; keeping the table's order is what makes row
// and index equal.
void MainDialog::Fill()
{
    for (const ServiceRecord& service : m_monitor.Control().Services()) {
        auto* row = new QListWidgetItem(QString::fromStdString(service.label), m_services);
        row->setData(kBitmapRole, service.running ? IDB_SERVICE_RUNNING : IDB_SERVICE_STOPPED);
    }
}

// Signals are blocked so that clearing does not run OnSelected for rows on their way out. The
// buttons go off first because an empty table selects nothing and would leave them as they were;
// otherwise selecting row 0 sets them again. The earlier selection is not kept.
void MainDialog::Refresh()
{
    m_services->blockSignals(true);
    m_services->clear();
    m_services->blockSignals(false);
    m_statusBar->clearMessage();
    for (int id : {kStart, kStop, kRestart, kDisconnect}) SetButton(id, false);
    Fill();
    m_services->setCurrentRow(0);
    raise();
    activateWindow();
    m_services->setFocus();
}

void MainDialog::SetButton(int id, bool enabled)
{
    if (QWidget* button = GetDlgItem(id)) button->setEnabled(enabled);
}

// A row of -1 means there is no current row; the buttons and the status bar then stay as they are.
void MainDialog::OnSelected(int row)
{
    const auto& services = m_monitor.Control().Services();
    if (row < 0 || static_cast<size_t>(row) >= services.size()) return;
    const ServiceRecord& service = services[static_cast<size_t>(row)];
    SetButton(kStart, !service.running);
    SetButton(kStop, service.running);
    SetButton(kRestart, service.running);
    SetButton(kDisconnect, !IsLocalMachine(service.machineName));
    m_statusBar->showMessage(QString::fromStdString(service.description));
}

void MainDialog::AddLogLine(const std::string& line)
{
    if (m_logCount >= kLogLimit) {
        m_log->clear();
        m_logCount = 0;
    }
    m_log->addItem(QString::fromStdString(line));
    ++m_logCount;
    m_log->setCurrentRow(m_log->count() - 1);
}

// Disabling the button keeps a second press from starting the operation again while a message box
// runs its own loop.
void MainDialog::RunOnSelected(int button, uint32_t operation)
{
    const int row = m_services->currentRow();
    if (row < 0) return;
    SetButton(button, false);
    OnMessage(kOperation, static_cast<uint64_t>(row), operation);
    SetButton(button, true);
}

bool MainDialog::OnMessage(uint32_t message, uint64_t wParam, int64_t lParam)
{
    const auto& services = m_monitor.Control().Services();
    switch (message) {
    case kRefresh:
        Refresh();
        return true;
    case kOperation: {
        if (wParam >= services.size()) return true;
        // A box shown during the operation may let a timer rebuild the table.
        const ServiceRecord service = services[wParam];
        const WaitCursor busy;
        m_monitor.Control().ControlSuiteService(service.serviceName, service.imagePath.c_str(), service.machineName,
                                                static_cast<uint32_t>(lParam & 0xFFFF));
        return true;
    }
    case kConfigureRow:
        m_monitor.Configure(wParam);
        return true;
    default:
        return TemplateDialog::OnMessage(message, wParam, lParam);
    }
}

void MainDialog::OnCommand(int id)
{
    switch (id) {
    case kStart:
        RunOnSelected(kStart, ServiceControl::kStart);
        return;
    case kStop:
        RunOnSelected(kStop, ServiceControl::kStop);
        return;
    case kRestart:
        RunOnSelected(kRestart, ServiceControl::kRestart);
        return;
    case kConfigure:
        if (m_services->currentRow() >= 0) {
            SetButton(kConfigure, false);
            OnMessage(kConfigureRow, static_cast<uint64_t>(m_services->currentRow()), 0);
            SetButton(kConfigure, true);
        }
        return;
    case kServiceManager:
        m_monitor.OpenServiceManager();
        return;
    case kConnect: {
        ConnectDialog connect(m_monitor, this);
        connect.DoModal();
        return;
    }
    case kDisconnect: {
        const int row = m_services->currentRow();
        if (row < 0 || static_cast<size_t>(row) >= m_monitor.Control().Services().size()) return;
        m_monitor.Control().DisconnectMachine(m_monitor.Control().Services()[static_cast<size_t>(row)].machineName);
        // Scans at once; if the number of services changes, OnScanTimer posts the refresh that
        // drops the rows.
        m_monitor.MonitorWndProc(WM_TIMER, Monitor::kScanTimer, 0);
        return;
    }
    case kExitButton:
        // Ending the dialog first lets DoModal return to Monitor::OpenMainDialog, on whose stack
        // the dialog lives.
        EndDialog(IDCANCEL);
        m_monitor.MonitorWndProc(WM_COMMAND, Monitor::kExit, 0);
        return;
    default:
        TemplateDialog::OnCommand(id);
    }
}

void MainDialog::changeEvent(QEvent* event)
{
    TemplateDialog::changeEvent(event);
    // Minimising closes the dialog, and its log goes with it; opening the monitor again builds a
    // new one.
    if (event->type() == QEvent::WindowStateChange && isMinimized()) EndDialog(IDCANCEL);
}
