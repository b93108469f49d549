#pragma once
// Runs an outside program for a test, its output discarded, and ends it by its id when asked or
// when it outlives its time.
#include <string>
#include <sys/types.h>
#include <vector>

namespace RTMPTest {

class ChildProcess {
public:
    ~ChildProcess();
    bool Start(const std::vector<std::string>& argv);
    // True once the process has ended by itself within the time.
    bool Wait(int timeoutMs);
    // Waits up to the time; kills the process when it is still running then.
    void Finish(int timeoutMs);

private:
    pid_t m_pid = -1;
};

// True when the program is found on PATH.
bool ProgramAvailable(const std::string& name);
// The names of the programs (or files) that are not there, separated by spaces; empty when all
// are. A test asserts it empty: scripts/setup.sh installs every one, and a missing one must not
// pass the test without its check.
std::string MissingPrograms(const std::vector<std::string>& names);

} // namespace RTMPTest
