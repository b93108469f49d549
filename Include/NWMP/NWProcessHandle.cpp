/*
 * Opens a process by pid and then waits on it or kills it through the descriptor, which keeps
 * meaning that process even if its pid is reused.
 */
#include "NWMP/NWProcessHandle.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "NWMP/NWWin32Error.h"

namespace NW {

int NWProcessHandle::Open(pid_t pid)
{
    Close();
    if (pid <= 0) return 34;
    int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return 34;
    m_fd = fd;
    return 0;
}

NWProcessHandle::WaitResult NWProcessHandle::Wait(uint32_t milliseconds, uint32_t* error)
{
    if (m_fd < 0) {
        if (error != nullptr) *error = nw_win32_error_from_errno(EBADF);
        return kFailed;
    }
    pollfd entry{m_fd, POLLIN, 0};
    // 0xFFFFFFFF becomes -1 here, which poll takes as no time limit.
    int ready = poll(&entry, 1, static_cast<int>(milliseconds));
    if (ready > 0) return kEnded;
    // An interrupted wait counts as a timeout, so kTimeout can come before the time is up.
    if (ready == 0 || errno == EINTR) return kTimeout;
    if (error != nullptr) *error = nw_win32_error_from_errno(errno);
    return kFailed;
}

bool NWProcessHandle::Terminate()
{
    return m_fd >= 0 && syscall(SYS_pidfd_send_signal, m_fd, SIGKILL, nullptr, 0) == 0;
}

void NWProcessHandle::Close()
{
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

} // namespace NW
