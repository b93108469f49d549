/*
 * Runs the tray side of the monitor: a window receives tray clicks, timer ticks and menu commands,
 * and MonitorWndProc sends them on. CreateMonitorWindow must succeed first; it scans the services,
 * adds the icon and starts two timers that keep the service table current. When the timers find a
 * change, the tray icon is updated and the open main dialog is told to refresh. Menu commands and
 * the dialog work on the same table, addressing a service by its index. On exit the icon goes, the
 * application quits and WaitForExit is released.
 */
#include "Monitor.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPixmap>
#include <QScreen>

#include "DetachedProcess.h"
#include "MainDialog.h"
#include "MessageBoxes.h"
#include "MonitorResources.h"
#include "MonitorStrings.h"
#include "MonitorWindow.h"
#include "OpenServiceConfiguration.h"
#include "QRZASConfigModel.h"
#include "QRZConfigModel.h"

namespace {

QString Text(uint32_t id) { return QString::fromUtf8(MonitorString(id)); }

QAction* AddItem(QMenu& menu, int id, const QString& text, bool enabled = true)
{
    QAction* action = menu.addAction(text);
    action->setData(id);
    action->setEnabled(enabled);
    return action;
}

} // namespace

Monitor::Monitor(ServiceManager& manager)
    : m_control(manager, {[this](const std::string& line) { AddLogLine(line); },
                          [this](const std::string& caption, const std::string& text) { ShowBox(caption, text); }}),
      m_qrzSheet(std::make_unique<QRZSheet>(QRZConfigModel::Instance())),
      m_qrzasSheet(std::make_unique<QRZASSheet>(QRZASConfigModel::Instance()))
{
    m_qrzSheet->SetServiceControl(&m_control);
    m_qrzasSheet->SetServiceControl(&m_control);
    m_qrzSheet->SetLog([this](const std::string& line) { AddLogLine(line); });
}

Monitor::~Monitor()
{
    // Disconnected first, or deleting the window would emit destroyed and quit the application.
    QObject::disconnect(m_windowLost);
    delete m_window;
}

// Returns 0, or CreateEndpoint's code when that fails. The scan runs before the icon is added, so
// its picture and tip show real counts.
int Monitor::CreateMonitorWindow()
{
    auto* window = new MonitorWindow(*this);
    window->setWindowTitle(Text(IDS_TITLE));
    int created = window->CreateEndpoint();
    if (created != 0) {
        delete window;
        return created;
    }
    m_window = window;
    // Without its window the program cannot go on: the message loop ends.
    m_windowLost = QObject::connect(window, &QObject::destroyed, QCoreApplication::instance(), &QCoreApplication::quit);
    m_control.ScanServices();
    UpdateTrayIcon(TrayChange::kAdd);
    window->SetTimer(kStateTimer, kStateTimerMs);
    window->SetTimer(kScanTimer, kScanTimerMs);
    return 0;
}

bool Monitor::MonitorWndProc(uint32_t message, uint64_t wParam, int64_t lParam)
{
    // A new taskbar has lost the icons of the old one, so ours is added again.
    if (message == TaskbarCreatedMessage()) {
        UpdateTrayIcon(TrayChange::kAdd);
        return true;
    }
    switch (message) {
    case kTrayMessage:
        if (lParam == WM_LBUTTONUP) ShowServicesMenu();
        else if (lParam == WM_LBUTTONDBLCLK) OpenMainDialog();
        else if (lParam == WM_RBUTTONUP) ShowTrayMenu();
        return true;
    case WM_TIMER:
        if (wParam == kStateTimer) OnStateTimer();
        else if (wParam == kScanTimer) OnScanTimer();
        else return false;
        return true;
    case WM_COMMAND: {
        const int id = static_cast<int>(wParam & 0xFFFF);
        // An id holds an operation when it has all the bits of a base; the rest is the service's
        // index.
        if ((id & kStartBase) == kStartBase || (id & kStopBase) == kStopBase || (id & kRestartBase) == kRestartBase) {
            RunServiceCommand(id);
        } else if (id == kOpenMonitor) {
            OpenMainDialog();
        } else if (id == kExit) {
            Exit();
        } else if (id == kServiceManager) {
            OpenServiceManager();
        } else {
            return false;
        }
        return true;
    }
    case WM_CLOSE:
        // Deletion waits for the event loop, as the message may come from the window itself; the
        // destroyed signal then ends the program.
        if (m_window) m_window->deleteLater();
        return true;
    default:
        return false;
    }
}

// Undoes the ids of BuildServicesMenu: kStopBase + 2 becomes a stop of the service at index 2. An
// index past the table's end, as after a rescan that found fewer services, is ignored.
void Monitor::RunServiceCommand(int id)
{
    uint32_t operation = ServiceControl::kStart;
    size_t index = static_cast<size_t>(id - kStartBase);
    if ((id & kStartBase) != kStartBase) {
        const bool stop = (id & kStopBase) == kStopBase;
        operation = stop ? ServiceControl::kStop : ServiceControl::kRestart;
        index = static_cast<size_t>(id - (stop ? kStopBase : kRestartBase));
    }
    if (index >= m_control.Services().size()) return;
    // A box shown during the operation may let a timer rebuild the table.
    const ServiceRecord service = m_control.Services()[index];
    m_control.ControlSuiteService(service.serviceName, service.imagePath.c_str(), service.machineName, operation);
}

// The icon is removed while the window still exists, since UpdateTrayIcon does nothing without
// one. quit() asks the loop to end and returns, so the steps after it still run.
void Monitor::Exit()
{
    UpdateTrayIcon(TrayChange::kDelete);
    QCoreApplication::quit();
    if (m_window) m_window->KillTimer(kStateTimer);
    SignalExit();
}

void Monitor::OnStateTimer()
{
    // A box shown by a scan runs its own loop, where the timers go on: they wait for the next turn.
    std::unique_lock<std::mutex> hold(m_lock, std::try_to_lock);
    if (!hold.owns_lock()) return;
    // A due rescan takes the place of the state check. Without one, unchanged states leave the
    // icon and the list alone.
    if (m_control.NeedsRescan()) m_control.ScanServices();
    else if (!m_control.RefreshServiceStates()) return;
    UpdateTrayIcon(TrayChange::kModify);
    PostRefresh();
}

void Monitor::OnScanTimer()
{
    std::unique_lock<std::mutex> hold(m_lock, std::try_to_lock);
    if (!hold.owns_lock()) return;
    if (m_control.RefreshServiceStates() || m_control.NeedsRescan()) {
        UpdateTrayIcon(TrayChange::kModify);
        PostRefresh();
    }
    const size_t before = m_control.Services().size();
    m_control.ScanServices();
    if (m_control.Services().size() != before) {
        UpdateTrayIcon(TrayChange::kModify);
        PostRefresh();
    }
}

// Without a dialog nothing is lost, because a new one scans and fills its list itself.
void Monitor::PostRefresh()
{
    if (m_dialog != nullptr) m_dialog->PostMessage(MainDialog::kRefresh, 0, 0);
}

void Monitor::UpdateTrayIcon(TrayChange change)
{
    if (!m_window) return;
    const auto& services = m_control.Services();
    const int count = static_cast<int>(services.size());
    int running = 0;
    for (const ServiceRecord& service : services) running += service.running ? 1 : 0;
    std::string tip;
    // The second test keeps an empty table, where 0 equals 0, from counting as all running. Of 3
    // services, 3 running take the first text, 1 the second with the numbers 3 and 1, and 0 the
    // third.
    if (running == count && running > 0) tip = MonitorString(IDS_TIP_ALL_RUNNING);
    else if (running > 0) tip = MonitorFormatNumbers(IDS_TIP_SOME_RUNNING, count, running);
    else if (count > 0) tip = MonitorFormatNumbers(IDS_TIP_NONE_RUNNING, count);
    else tip = MonitorString(IDS_TIP_NO_SERVICE);
    TrayIcon icon;
    icon.window = m_window;
    icon.id = kTrayIconId;
    icon.callbackMessage = kTrayMessage;
    if (change != TrayChange::kDelete) icon.icon = LoadMonitorResource(running > 0 ? IDI_RUNNING : IDI_STOPPED);
    icon.tip = tip;
    ChangeTrayIcon(change, icon);
}

std::unique_ptr<QMenu> Monitor::BuildTrayMenu() const
{
    auto menu = std::make_unique<QMenu>();
    menu->setDefaultAction(AddItem(*menu, kOpenMonitor, Text(IDS_OPEN_MONITOR)));
    AddItem(*menu, kServiceManager, Text(IDS_OPEN_SERVICE_MANAGER));
    menu->addSeparator();
    AddItem(*menu, kExit, Text(IDS_EXIT));
    return menu;
}

std::unique_ptr<QMenu> Monitor::BuildServicesMenu() const
{
    const auto& services = m_control.Services();
    if (services.empty()) return nullptr;
    auto menu = std::make_unique<QMenu>();
    for (size_t i = 0; i < services.size(); ++i) {
        const bool running = services[i].running;
        QMenu* service = menu->addMenu(
            QPixmap::fromImage(LoadMonitorResource(running ? IDB_SERVICE_RUNNING : IDB_SERVICE_STOPPED)),
            QString::fromStdString(services[i].label));
        const int index = static_cast<int>(i);
        AddItem(*service, kStartBase + index, Text(IDS_START_SERVICE), !running);
        AddItem(*service, kStopBase + index, Text(IDS_STOP_SERVICE), running);
        AddItem(*service, kRestartBase + index, Text(IDS_RESTART_SERVICE), running);
    }
    return menu;
}

namespace {

// Opens the menu at the cursor; the chosen item, or 0.
int TrackMenu(QMenu* menu)
{
    if (menu == nullptr) return 0;
    QAction* chosen = menu->exec(QCursor::pos());
    // Closing the menu without a choice gives 0, so no item may have the id 0.
    return chosen != nullptr ? chosen->data().toInt() : 0;
}

} // namespace

void Monitor::ShowTrayMenu()
{
    // The menu is destroyed at the end of this initialiser, before the command runs.
    if (int id = TrackMenu(BuildTrayMenu().get()); id != 0)
        MonitorWndProc(WM_COMMAND, static_cast<uint64_t>(id), 0);
}

void Monitor::ShowServicesMenu()
{
    if (int id = TrackMenu(BuildServicesMenu().get()); id != 0)
        MonitorWndProc(WM_COMMAND, static_cast<uint64_t>(id), 0);
}

// The dialog lives on this stack until DoModal returns. m_dialog is set after its constructor, so
// log lines from the first scan there are dropped; it is cleared at the end so that later
// refreshes do not reach a dead dialog.
void Monitor::OpenMainDialog()
{
    if (m_dialog != nullptr) {
        BringDialogToTop();
        return;
    }
    MainDialog dialog(*this);
    m_dialog = &dialog;
    dialog.DoModal();
    m_dialog = nullptr;
}

void Monitor::BringDialogToTop()
{
    m_dialog->raise();
    m_dialog->activateWindow();
}

void Monitor::AddLogLine(const std::string& line)
{
    if (m_dialog != nullptr) m_dialog->AddLogLine(line);
}

void Monitor::Configure(size_t index)
{
    if (index >= m_control.Services().size()) return;
    const ServiceRecord& service = m_control.Services()[index];
    OpenedConfiguration opened;
    const bool chosen = OpenServiceConfiguration(service.serviceName, service.imagePath, service.machineName, opened);
    if (!opened.error.empty()) ShowBox(MonitorString(IDS_ERROR_CAPTION), opened.error);
    if (!chosen) return;
    if (opened.model == &QRZConfigModel::Instance()) m_qrzSheet->Configure(opened.path);
    else m_qrzasSheet->Configure(opened.path);
}

void Monitor::OpenServiceManager()
{
    // The desktop's terminal shows systemd's own list of the units (in its pager).
    if (!SpawnDetached({"x-terminal-emulator", "-e", "systemctl", "list-units", "--all", "QRZ*"}))
        ShowBox(MonitorString(IDS_ERROR_CAPTION),
                "No terminal (x-terminal-emulator) is available to show the system's services; run "
                "\"systemctl list-units --all 'QRZ*'\" in one.");
}

void Monitor::ShowBox(const std::string& caption, const std::string& text) const
{
    if (m_box) {
        m_box(caption, text);
        return;
    }
    ShowMessageBox(m_dialog, caption, text, BoxSign::kWarning);
}

// Configure uses both sheets without a check, so it must not run after this.
void Monitor::DeleteSheets()
{
    m_qrzSheet.reset();
    m_qrzasSheet.reset();
}

void Monitor::SignalExit()
{
    // The flag is set under the lock WaitForExit checks it with, so a wake-up cannot slip between
    // its check and its wait.
    std::lock_guard<std::mutex> hold(m_exitLock);
    m_exitSignalled = true;
    m_exitChanged.notify_all();
}

// Returns at once when the exit was signalled earlier.
void Monitor::WaitForExit()
{
    std::unique_lock<std::mutex> hold(m_exitLock);
    m_exitChanged.wait(hold, [this] { return m_exitSignalled; });
}

void CenterOnWorkArea(QWidget* window)
{
    // Half the window's size is taken from the centre: a 400 by 300 window in a work area of 1920
    // by 1040 at 0,0 goes to 759,369, as QRect's centre is 959,519.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        if (area.isEmpty()) area = screen->geometry();
        window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
    }
    window->show();
}
