/*
 * Forks a program with its standard streams on /dev/null, polls for its end and kills it when it
 * overstays. The process id is the state that ties the calls together: above zero a child is still
 * to be reaped, -1 means none, so finishing twice does no harm. Separate helpers check that
 * programs exist.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace RTMPTest {

ChildProcess::~ChildProcess()
{
    Finish(0);
}

bool ChildProcess::Start(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    m_pid = fork();
    if (m_pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execvp(args[0], args.data());
        // Reached only when execvp fails; Start still returns true, and the failure shows as an
        // early exit.
        _exit(127);
    }
    return m_pid > 0;
}

bool ChildProcess::Wait(int timeoutMs)
{
    if (m_pid <= 0)
        return true;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    // Polled before the deadline check, so a time of 0 still reaps a child that has ended.
    while (waitpid(m_pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_pid = -1;
    return true;
}

void ChildProcess::Finish(int timeoutMs)
{
    if (Wait(timeoutMs) || m_pid <= 0)
        return;
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

bool ProgramAvailable(const std::string& name)
{
    std::string command = "command -v " + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

std::string MissingPrograms(const std::vector<std::string>& names)
{
    std::string missing;
    for (const std::string& name : names) {
        // A name with a slash is checked as a file path, not searched on PATH.
        bool there = name.find('/') != std::string::npos ? access(name.c_str(), F_OK) == 0 : ProgramAvailable(name);
        if (!there) missing += (missing.empty() ? "" : " ") + name;
    }
    return missing;
}

} // namespace RTMPTest
