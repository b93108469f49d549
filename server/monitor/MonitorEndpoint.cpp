#include "MonitorEndpoint.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>

#include "MonitorStrings.h"

namespace {

constexpr int kCloseWaitMs = 10000;

std::string LockPath() { return NW::nw_window_socket_path(MonitorWindowName().c_str()) + ".pid"; }

std::string ExecutableOf(const std::string& pid)
{
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/" + pid + "/exe", error);
    return error ? std::string() : exe.string();
}

bool IsThisProgram(pid_t pid)
{
    const std::string self = ExecutableOf("self");
    return !self.empty() && ExecutableOf(std::to_string(pid)) == self;
}

// The pid in a lock file of this user that its owner still holds; 0 otherwise. The file of
// another user (the runtime folder may be /tmp) names no one.
pid_t LockOwner()
{
    int fd = open(LockPath().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return 0;
    pid_t pid = 0;
    struct stat status;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid() &&
        flock(fd, LOCK_SH | LOCK_NB) != 0) {
        char text[32] = {};
        if (read(fd, text, sizeof text - 1) > 0) pid = static_cast<pid_t>(std::atoi(text));
    }
    close(fd);
    return pid;
}

// Waits for a process that is not a child: its pidfd becomes readable when it ends.
bool WaitForEnd(int pidfd, int milliseconds)
{
    pollfd entry{pidfd, POLLIN, 0};
    return poll(&entry, 1, milliseconds) == 1;
}

} // namespace

std::string MonitorWindowName()
{
    return std::string(MonitorString(IDS_WINDOW_CLASS)) + "." + MonitorString(IDS_TITLE);
}

int MonitorEndpoint::Create()
{
    Destroy();
    // The lock first: of two copies that start at once only its holder makes the window, so that
    // neither replaces the other's.
    m_lock = open(LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (m_lock < 0) return 34;
    if (flock(m_lock, LOCK_EX | LOCK_NB) != 0) {
        close(m_lock);
        m_lock = -1;
        return 39;
    }
    const std::string pid = std::to_string(getpid());
    if (ftruncate(m_lock, 0) != 0 || write(m_lock, pid.data(), pid.size()) != static_cast<ssize_t>(pid.size())) {
        Destroy();
        return 34;
    }
    int created = m_window.Create(MonitorWindowName().c_str());
    if (created != 0) {
        Destroy();
        return created;
    }
    // Only this user posts to the window.
    chmod(m_window.GetPath().c_str(), S_IRUSR | S_IWUSR);
    return 0;
}

void MonitorEndpoint::Destroy()
{
    // The window goes before the lock. The lock file stays: removing it could let a copy that
    // opened it just before lock a file that no other copy sees any more.
    m_window.Destroy();
    if (m_lock >= 0) close(m_lock);
    m_lock = -1;
}

bool FindRunningMonitor(RunningMonitor& found)
{
    if (!found.link.Find(MonitorWindowName().c_str())) return false;
    found.pid = LockOwner();
    return true;
}

int CloseRunningMonitor(const RunningMonitor& running)
{
    // Only a copy of this program is ended.
    if (running.pid <= 0 || !IsThisProgram(running.pid)) return 2;
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, running.pid, 0));
    if (pidfd < 0) return 2;
    bool ended = running.link.Post(kMonitorWmCommand, kMonitorExitCommand, 0) && WaitForEnd(pidfd, kCloseWaitMs);
    if (!ended) ended = kill(running.pid, SIGKILL) == 0 && WaitForEnd(pidfd, kCloseWaitMs);
    close(pidfd);
    return ended ? 0 : 2;
}

int KillMonitors()
{
    RunningMonitor running;
    int result = FindRunningMonitor(running) ? CloseRunningMonitor(running) : 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos || std::stoi(pid) == getpid()) continue;
        if (IsThisProgram(std::stoi(pid))) kill(std::stoi(pid), SIGKILL);
    }
    return result;
}
