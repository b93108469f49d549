#pragma once
// strace attached to every thread this process has now, for a while: the system calls asked for,
// each with the thread that made it, so that a test can count what a server does per request.
// Threads started later (the test's own clients) are not traced.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace HTTPTest {

class SystemCallTrace {
public:
    struct Call {
        std::string thread;
        std::string name;
        // As strace shows them; a call that another thread's line interrupted has only those
        // shown before the interruption.
        std::string arguments;
        // The first argument, a descriptor for the calls on sockets and files.
        std::string Descriptor() const { return arguments.substr(0, arguments.find_first_of(",)")); }
    };

    // calls: strace's list ("sendmsg,sendfile").
    explicit SystemCallTrace(const std::string& calls)
        : m_output(std::filesystem::temp_directory_path() / ("syscalls-" + std::to_string(getpid()) + ".txt"))
    {
        std::vector<std::string> argv{"strace", "-qq", "-e", "signal=none", "-e", "trace=" + calls, "-o",
                                      m_output.string()};
        std::vector<std::string> threads = Threads();
        for (const std::string& thread : threads) {
            argv.push_back("-p");
            argv.push_back(thread);
        }
        m_strace = fork();
        if (m_strace == 0) {
            std::vector<char*> args;
            for (std::string& a : argv) args.push_back(a.data());
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        if (m_strace < 0) return;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!(m_attached = AllTraced(threads)) && std::chrono::steady_clock::now() < deadline) {
            if (waitpid(m_strace, nullptr, WNOHANG) == m_strace) {
                m_strace = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~SystemCallTrace()
    {
        Stop();
        std::error_code error;
        std::filesystem::remove(m_output, error);
    }
    SystemCallTrace(const SystemCallTrace&) = delete;
    SystemCallTrace& operator=(const SystemCallTrace&) = delete;

    bool Attached() const { return m_attached; }

    // Detaches and gives the calls made since every thread was traced, in the order strace wrote them.
    std::vector<Call> Stop()
    {
        if (m_strace <= 0) return {};
        kill(m_strace, SIGINT);
        waitpid(m_strace, nullptr, 0);
        m_strace = -1;
        std::vector<Call> calls;
        std::ifstream in(m_output);
        for (std::string line; std::getline(in, line);) {
            // "1234 name(arguments) = result", "1234 name(arguments <unfinished ...>" or
            // "1234 <... name resumed>...", which adds nothing new.
            size_t space = line.find(' ');
            size_t open = line.find('(');
            if (space == std::string::npos || open == std::string::npos || open < space) continue;
            if (line.compare(space + 1, 4, "<...") == 0) continue;
            calls.push_back({line.substr(0, space), line.substr(space + 1, open - space - 1), line.substr(open + 1)});
        }
        return calls;
    }

private:
    static std::vector<std::string> Threads()
    {
        std::vector<std::string> threads;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error))
            threads.push_back(entry.path().filename().string());
        return threads;
    }
    bool AllTraced(const std::vector<std::string>& threads) const
    {
        for (const std::string& thread : threads) {
            std::ifstream status("/proc/self/task/" + thread + "/status");
            std::string line;
            bool traced = false;
            while (std::getline(status, line))
                if (line.rfind("TracerPid:", 0) == 0) traced = std::atoi(line.c_str() + 10) == m_strace;
            // A thread that has ended since needs no tracer.
            if (!traced && std::filesystem::exists("/proc/self/task/" + thread)) return false;
        }
        return true;
    }

    std::filesystem::path m_output;
    pid_t m_strace = -1;
    bool m_attached = false;
};

} // namespace HTTPTest
