#pragma once
// strace attached to every thread this process has now, for a while: the system calls asked for,
// each with the thread that made it, so that a test can count what a server does per request.
// Threads started later (the test's own clients) are not traced.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace HTTPTest {

class SystemCallTrace {
public:
    struct Call {
        std::string thread;
        std::string name;
        // As strace shows them, then ") = " and the result.
        std::string arguments;
        // The first argument, a descriptor for the calls on sockets and files.
        std::string Descriptor() const { return Argument(0); }
        // The argument at the place (0 first), for calls whose arguments before it hold no comma.
        std::string Argument(int place) const
        {
            size_t start = 0;
            for (int i = 0; i < place; ++i) {
                start = arguments.find(", ", start);
                if (start == std::string::npos) return {};
                start += 2;
            }
            return arguments.substr(start, arguments.find_first_of(",)", start) - start);
        }
        // What the call returned, with its errno name ("-1 EAGAIN (...)").
        std::string Result() const
        {
            size_t at = arguments.rfind(" = ");
            return at == std::string::npos ? std::string() : arguments.substr(at + 3);
        }
    };

    // calls: strace's list ("sendmsg,sendfile").
    explicit SystemCallTrace(const std::string& calls)
        : m_output(std::filesystem::temp_directory_path() / ("syscalls-" + std::to_string(getpid()) + ".txt"))
    {
        // Written to its standard error, which is not buffered: nothing waits in strace when it ends.
        std::vector<std::string> argv{"strace", "-qq", "-e", "signal=none", "-e", "trace=" + calls};
        std::vector<std::string> threads = Threads();
        for (const std::string& thread : threads) {
            argv.push_back("-p");
            argv.push_back(thread);
        }
        m_strace = fork();
        if (m_strace == 0) {
            int output = open(m_output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (output < 0 || dup2(output, 2) < 0) _exit(127);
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
        while (waitpid(m_strace, nullptr, 0) < 0 && errno == EINTR) {
        }
        m_strace = -1;
        std::vector<Call> calls;
        std::ifstream in(m_output);
        // A call that another thread's line interrupted ends in its "resumed" line.
        std::map<std::string, size_t> unfinished;
        for (std::string line; std::getline(in, line);) {
            // "[pid 1234] name(arguments) = result", "[pid 1234] name(arguments <unfinished ...>"
            // and "[pid 1234] <... name resumed>rest) = result".
            if (line.rfind("[pid ", 0) != 0) continue;
            size_t close = line.find("] ");
            if (close == std::string::npos) continue;
            std::string thread = line.substr(5, close - 5);
            std::string text = line.substr(close + 2);
            if (text.rfind("<... ", 0) == 0) {
                auto found = unfinished.find(thread);
                size_t resumed = text.find("resumed>");
                if (found != unfinished.end() && resumed != std::string::npos)
                    calls[found->second].arguments += text.substr(resumed + 8);
                if (found != unfinished.end()) unfinished.erase(found);
                continue;
            }
            size_t open = text.find('(');
            if (open == std::string::npos) continue;
            const std::string cut = " <unfinished ...>";
            bool interrupted = text.size() > cut.size() && text.compare(text.size() - cut.size(), cut.size(), cut) == 0;
            if (interrupted) {
                text.resize(text.size() - cut.size());
                unfinished[thread] = calls.size();
            }
            calls.push_back({thread, text.substr(0, open), text.substr(open + 1)});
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
