#pragma once
// QRZCore as a real process for tests: a program folder of its own with a test configuration,
// the process started and, when still running at the end, killed by its id.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "RawRtmpClient.h"
#include "ScopedEnvFolder.h"

namespace CoreTest {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A process the test starts and, when it is still running at the end, kills by its id.
class Process {
public:
    ~Process()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    // A child that only waits to be killed: the parent that QRZCore watches.
    void StartSleeper()
    {
        m_pid = fork();
        if (m_pid == 0) {
            for (;;) pause();
        }
    }
    void Start(const std::string& program, const std::vector<std::string>& arguments)
    {
        m_pid = fork();
        if (m_pid == 0) {
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
    }
    // The exit status once the process ended within the time, else -1.
    int WaitExit(std::chrono::milliseconds limit)
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }
    void Kill()
    {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

// Sanitizer builds hold freed memory back (ASan's quarantine, TSan's shadow), so resident sizes
// are not checked there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kRssMeaningful = false;
#else
constexpr bool kRssMeaningful = true;
#endif

// Resident memory of a process in KiB (0 when it cannot be read).
inline long RssKib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// One QRZCore program folder: the program, a test configuration with free RTMP and HTTP ports,
// and its log; removed with everything in it.
class CoreFolder {
public:
    CoreFolder()
    {
        char pattern[] = "/tmp/qrzcore-XXXXXX";
        if (mkdtemp(pattern) == nullptr) throw std::runtime_error("no test folder");
        m_folder = pattern;
        fs::create_directories(m_folder + "/Config");
        m_program = m_folder + "/QRZCore";
        fs::copy_file(QRZCORE_PATH, m_program);
        m_port = RawRtmp::FreePort();
        WriteConfig(m_port);
    }
    ~CoreFolder() { fs::remove_all(m_folder); }
    CoreFolder(const CoreFolder&) = delete;
    CoreFolder& operator=(const CoreFolder&) = delete;

    // Further preference lines (PrefItem elements) go in extra.
    void WriteConfig(uint16_t port, const std::string& extra = "")
    {
        // RunNumberOfThreads 0: the server still runs, on one worker.
        std::ofstream(m_folder + "/Config/QRZ_Configure.xml")
            << "<ConfigurationRoot><ServerRoot>\n"
            << "<PrefItem name=\"RunNumberOfThreads\" type=\"UInt32\">0</PrefItem>\n"
            << "<PrefListItem name=\"RtmpServicePort\" type=\"UInt16\"><ValueItem>" << port
            << "</ValueItem></PrefListItem>\n"
            << "<PrefItem name=\"ConvServerPort\" type=\"UInt16\">" << m_httpPort << "</PrefItem>\n"
            << extra << "</ServerRoot></ConfigurationRoot>\n";
    }
    bool Listening(std::chrono::milliseconds limit = 10000ms)
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            RawRtmp::Client probe;
            if (probe.Connect(m_port)) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    std::string Log() const
    {
        std::ifstream in(m_folder + "/log/QRZCore.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string m_folder;
    std::string m_program;
    uint16_t m_port = 0;
    uint16_t m_httpPort = RawRtmp::FreePort();
};

class CoreFolderTest : public ::testing::Test, public CoreFolder {
protected:
    // The master's window socket, for the server and the test alike.
    NW::test::ScopedEnvFolder m_runtime{"XDG_RUNTIME_DIR"};
};

} // namespace CoreTest
