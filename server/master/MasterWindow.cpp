/*
 * Runs the master's message loop over two sources, the named window and a timer. Create opens the
 * window, limits it to its owner and publishes its path; GetMessage then waits, and
 * DispatchMessage stores the reported count and process or ends the loop. Post and AllowGroup are
 * static and reach the window through the published path, which a lock guards so that other
 * threads can call them.
 */
#include "MasterWindow.h"

#include <poll.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "NWMP/NWLogFunctions.h"

using namespace NW;

namespace QRZMaster {

namespace {

// The process-wide window that the keepers post to.
std::mutex g_windowLock;
// Empty while no window is published; Post and AllowGroup then do nothing.
std::string g_windowPath;

} // namespace

MasterWindow::MasterWindow()
    : m_countMessageNumber(nw_register_window_message(kCountMessage)),
      m_shutdownMessageNumber(nw_register_window_message(kShutdownMessage))
{
}

int MasterWindow::Create(uint32_t reportIntervalSeconds, const std::string& irdServer, uint16_t irdPort)
{
    const char* function = "MasterWindow::Create";
    m_createError = m_window.Create(kClassName);
    if (m_createError == 39) {
        nw_log_error(__FILE__, __LINE__, function, "Another process already serves the window %s[error code:%d].",
                     kClassName, m_createError);
    } else if (m_createError != 0) {
        nw_log_error(__FILE__, __LINE__, function, "Failed to create the window %s[error code:%d].", kClassName,
                     m_createError);
    } else if (chmod(m_window.GetPath().c_str(), S_IRUSR | S_IWUSR) != 0) {
        m_createError = errno;
        nw_log_error(__FILE__, __LINE__, function, "Failed to restrict the window %s[error code:%d].", kClassName,
                     m_createError);
        m_window.Destroy();
    }
    // With m_quit set, GetMessage returns false at once, so a caller may enter the loop even after
    // a failed Create.
    if (m_createError != 0) {
        m_quit = true;
        return 0;
    }
    if (reportIntervalSeconds != 0) {
        // The first tick comes after one full interval, not at once. Without a timer m_timer stays
        // -1 and the loop waits for the window alone.
        m_timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
        itimerspec period{};
        period.it_interval.tv_sec = reportIntervalSeconds;
        period.it_value.tv_sec = reportIntervalSeconds;
        if (m_timer >= 0) timerfd_settime(m_timer, 0, &period, nullptr);
    }
    m_report.process = getpid();
    m_report.processors = sysconf(_SC_NPROCESSORS_ONLN);
    m_report.server = irdServer;
    m_report.port = irdPort;
    std::lock_guard<std::mutex> hold(g_windowLock);
    g_windowPath = m_window.GetPath();
    return 1;
}

void MasterWindow::Destroy()
{
    // The handle is reset after closing, so the destructor can run Destroy again after an explicit
    // call.
    if (m_timer >= 0) close(m_timer);
    m_timer = -1;
    m_report = ReportClient();
    std::lock_guard<std::mutex> hold(g_windowLock);
    // A window created later may have published its own path; that one must stay.
    if (!m_window.GetPath().empty() && g_windowPath == m_window.GetPath()) g_windowPath.clear();
    m_window.Destroy();
}

bool MasterWindow::GetMessage(NWWindowMessage& message)
{
    while (!m_quit) {
        pollfd entries[2] = {{m_window.GetHandle(), POLLIN, 0}, {m_timer, POLLIN, 0}};
        // Without a timer only the first entry is polled, and the second keeps its revents of 0.
        int ready = poll(entries, m_timer >= 0 ? 2 : 1, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        uint64_t expirations = 0;
        // Reading clears the timer, and several missed periods become a single tick. A window
        // message that arrived at the same time stays queued for the next call.
        if ((entries[1].revents & POLLIN) != 0 &&
            read(m_timer, &expirations, sizeof expirations) == static_cast<ssize_t>(sizeof expirations)) {
            message = {WM_TIMER, kReportTimer, 0};
            return true;
        }
        if ((entries[0].revents & POLLIN) != 0 && m_window.Receive(message, 0)) return true;
        if ((entries[0].revents & (POLLERR | POLLNVAL)) != 0) return false;
    }
    return false;
}

void MasterWindow::DispatchMessage(const NWWindowMessage& message)
{
    // This number is assigned at run time by registration, so it cannot be a case label in a
    // switch.
    if (message.message == m_countMessageNumber) {
        m_connectionCount = static_cast<uint32_t>(message.wparam);
    } else if (message.message == kCoreProcessMessage) {
        m_coreProcess = message.lparam;
    } else if (message.message == WM_DESTROY) {
        m_quit = true;
    }
    // The report tick, "QRZMaster.Shutdown.App", the wake-up and every other message: nothing.
}

bool MasterWindow::Post(uint32_t message, uint64_t wparam, int64_t lparam)
{
    std::string path;
    {
        // Held only for the copy, so that finding the window and posting to it do not block other
        // threads.
        std::lock_guard<std::mutex> hold(g_windowLock);
        path = g_windowPath;
    }
    NWWindowLink link;
    return !path.empty() && link.Find(kClassName) && link.Post(message, wparam, lparam);
}

void MasterWindow::AllowGroup(gid_t group)
{
    std::lock_guard<std::mutex> hold(g_windowLock);
    if (g_windowPath.empty()) return;
    // The user id -1 leaves the owner unchanged. The group is changed before its access is opened,
    // so the previous group never gains it; if chown fails, chmod is not tried.
    if (chown(g_windowPath.c_str(), static_cast<uid_t>(-1), group) != 0 ||
        chmod(g_windowPath.c_str(), S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP) != 0)
        nw_log_error(__FILE__, __LINE__, "MasterWindow::AllowGroup",
                     "Failed to open the window %s to group %u[error code:%d].", kClassName,
                     static_cast<unsigned>(group), errno);
}

} // namespace QRZMaster
