#pragma once
// One monitor per desktop: the hidden window is a named window of the runtime folder, named
// after its class and title (texts 103 and 102), and a lock file beside it holds its owner's
// pid while the owner lives (an flock, taken before the window is made). Another copy finds the
// window, posts to it and learns whose it is.
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "NWMP/NWWindowMessage.h"
#include "WindowMessages.h"

// The Exit command of the hidden window, posted as WM_COMMAND.
constexpr uint32_t kMonitorExitCommand = 105;
constexpr uint32_t kMonitorWmCommand = WM_COMMAND;

// The window's name: class and title.
std::string MonitorWindowName();

class MonitorEndpoint {
public:
    MonitorEndpoint() = default;
    ~MonitorEndpoint() { Destroy(); }
    MonitorEndpoint(const MonitorEndpoint&) = delete;
    MonitorEndpoint& operator=(const MonitorEndpoint&) = delete;

    // 0; 39 when another copy's window answers; 34 when the window or its lock cannot be made.
    int Create();
    int GetHandle() const { return m_window.GetHandle(); }
    bool Receive(NW::NWWindowMessage& message) { return m_window.Receive(message, 0); }
    void Destroy();

private:
    NW::NWMessageWindow m_window;
    int m_lock = -1;
};

// The running copy's window, when one answers, and its owner's pid (0 when the lock tells none).
struct RunningMonitor {
    NW::NWWindowLink link;
    pid_t pid = 0;
};
bool FindRunningMonitor(RunningMonitor& found);

// Posts the Exit command and waits up to 10 s for the owner to end; past that it is killed.
// 0 when it ended, 2 when it could not be found or ended.
int CloseRunningMonitor(const RunningMonitor& running);
// Closes the running copy (0 when none), then kills every other process of this program.
int KillMonitors();
