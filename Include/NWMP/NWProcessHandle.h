#pragma once
// A handle on another process of the machine that can be waited on until the process ends
// (a pidfd). The server programs watch the process that started them with it.
#include <cstdint>
#include <sys/types.h>

namespace NW {

class NWProcessHandle {
public:
    enum WaitResult { kEnded, kTimeout, kFailed };

    NWProcessHandle() = default;
    ~NWProcessHandle() { Close(); }
    NWProcessHandle(const NWProcessHandle&) = delete;
    NWProcessHandle& operator=(const NWProcessHandle&) = delete;

    // 0, or 34 when the process does not exist or cannot be watched.
    int Open(pid_t pid);
    // Waits at most the given milliseconds for the process to end; on kFailed the error
    // is the Windows error number of the failure.
    WaitResult Wait(uint32_t milliseconds, uint32_t* error);
    // Ends the process at once (SIGKILL through the handle); false when it cannot be signalled.
    bool Terminate();
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace NW
