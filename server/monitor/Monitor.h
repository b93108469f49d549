#pragma once
// The monitor program's state and its hidden window's work: the service table through
// `ServiceControl`, the tray icon and its tips, the tray and services menus, the main dialog
// while it is open (its log takes the back end's lines and the pages' warnings), the two sheets,
// the lock of the timer handlers and the exit event.
#include <QPointer>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "MonitorWindow.h"
#include "QRZSheets.h"
#include "ServiceControl.h"
#include "TrayIcons.h"

class QMenu;
class QWidget;
class MainDialog;

class Monitor {
public:
    static constexpr uint32_t kTrayIconId = 255;
    static constexpr uint32_t kTrayMessage = WM_APP + 1;
    static constexpr uint64_t kStateTimer = 10;
    static constexpr uint64_t kScanTimer = 11;
    static constexpr int kStateTimerMs = 2000;
    static constexpr int kScanTimerMs = 20000;
    enum Command : int { kOpenMonitor = 104, kExit = 105, kServiceManager = 121 };
    // Service commands of the services menu: the base plus the service's index.
    static constexpr int kStartBase = 0x1200;
    static constexpr int kStopBase = 0x1400;
    static constexpr int kRestartBase = 0x1800;

    using Box = std::function<void(const std::string& caption, const std::string& text)>;

    explicit Monitor(ServiceManager& manager);
    ~Monitor();

    // Makes the hidden window, which scans, adds the tray icon and starts the timers: 0, or the
    // window's error (39 when another copy's window answers).
    int CreateMonitorWindow();
    MonitorWindow* Window() const { return m_window; }
    // The hidden window's messages; true when handled.
    bool MonitorWndProc(uint32_t message, uint64_t wParam, int64_t lParam);

    void UpdateTrayIcon(TrayChange change);
    // The menus as they would open now (null for an empty services menu), and opening them at
    // the cursor; the chosen item is the hidden window's command.
    std::unique_ptr<QMenu> BuildTrayMenu() const;
    std::unique_ptr<QMenu> BuildServicesMenu() const;
    void ShowTrayMenu();
    void ShowServicesMenu();

    // Opens the main dialog modally, or brings the open one to the top.
    void OpenMainDialog();
    MainDialog* Dialog() const { return m_dialog; }
    void AddLogLine(const std::string& line);

    // The configure command for a service of the table; the system's service manager.
    void Configure(size_t index);
    void OpenServiceManager();

    // Message boxes go here (a test may catch them).
    void ShowBox(const std::string& caption, const std::string& text) const;
    void SetBox(Box box) { m_box = std::move(box); }

    ServiceControl& Control() { return m_control; }
    QRZSheet& QrzSheet() { return *m_qrzSheet; }
    QRZASSheet& QrzasSheet() { return *m_qrzasSheet; }
    void DeleteSheets();

    // Every end of the message loop signals the exit event, whether or not the Exit command ran.
    void SignalExit();
    void WaitForExit();

private:
    void Exit();
    void RunServiceCommand(int id);
    void BringDialogToTop();
    void OnStateTimer();
    void OnScanTimer();
    void PostRefresh();

    ServiceControl m_control;
    std::unique_ptr<QRZSheet> m_qrzSheet;
    std::unique_ptr<QRZASSheet> m_qrzasSheet;
    QPointer<MonitorWindow> m_window;
    QMetaObject::Connection m_windowLost;
    MainDialog* m_dialog = nullptr;
    Box m_box;
    std::mutex m_lock;
    std::mutex m_exitLock;
    std::condition_variable m_exitChanged;
    bool m_exitSignalled = false;
};

// Centres the window on the screen's work area (the whole screen without one) and shows it.
void CenterOnWorkArea(QWidget* window);
