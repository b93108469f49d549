#pragma once
// One child program of the master: made held before it runs its program ("suspended"), in a
// session of its own with standard input from /dev/null and standard output and error appended
// to its output log, then let run, waited for through a process handle, ended with SIGKILL and
// reaped.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "NWMP/NWProcessHandle.h"

namespace QRZMaster {

struct ChildAccount;

class ServiceProcess {
public:
    ServiceProcess() = default;
    // A child still held or running is ended and reaped.
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    // The program runs with the words of the command line, the folder as its working folder and,
    // when an account is given, as that account; what it writes goes to the output log (to
    // /dev/null when the log cannot be opened), never to the master's console. 0, or the errno of
    // the failure.
    int Create(const std::string& program, const std::string& commandLine, const std::string& folder,
               const ChildAccount* account, const std::string& outputLog);
    // Lets the held child run its program; 0, or the errno with which it could not (the child
    // has then ended).
    int Resume();
    // Waits at most the milliseconds (0xFFFFFFFF: no limit); true when the child has ended.
    bool Wait(uint32_t milliseconds);
    void Terminate();
    // Reaps the ended child; its exit code, or 128 + the signal that ended it.
    int Close();
    pid_t GetPid() const { return m_pid; }

    // The words of a command line: blanks separate them, double quotes group them.
    static std::vector<std::string> SplitCommandLine(const std::string& commandLine);

private:
    pid_t m_pid = -1;
    NW::NWProcessHandle m_handle;
    int m_resume = -1;  // write end: one byte lets the child go on
    int m_failure = -1; // read end: the errno of a failed switch or exec, nothing on success
};

} // namespace QRZMaster
