#pragma once
// QRZCore as a real process for tests: a program folder of its own with a test configuration,
// the process started and, when still running at the end, killed by its id.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "PeerTools.h"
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
        for (;;) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() >= deadline) return -1;
            std::this_thread::sleep_for(10ms);
        }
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

// True once the process itself listens on the TCP port: a probe that connects could reach
// another test's server that took the port first.
inline bool ListensOn(pid_t pid, uint16_t port)
{
    const std::set<std::string> inodes = RTMPTest::TcpSockets(port, "0A");
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
        if (inodes.count(fs::read_symlink(entry.path(), error).string())) return true;
    return false;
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
        WriteConfig();
    }
    ~CoreFolder() { fs::remove_all(m_folder); }
    CoreFolder(const CoreFolder&) = delete;
    CoreFolder& operator=(const CoreFolder&) = delete;

    // Further preference lines (PrefItem elements) go in extra.
    void WriteConfig(const std::string& extra = "")
    {
        m_extra = extra;
        // RunNumberOfThreads 0: the server still runs, on one worker.
        std::ofstream(m_folder + "/Config/QRZ_Configure.xml")
            << "<ConfigurationRoot><ServerRoot>\n"
            << "<PrefItem name=\"RunNumberOfThreads\" type=\"UInt32\">0</PrefItem>\n"
            << "<PrefListItem name=\"RtmpServicePort\" type=\"UInt16\"><ValueItem>" << m_port
            << "</ValueItem></PrefListItem>\n"
            << "<PrefItem name=\"ConvServerPort\" type=\"UInt16\">" << m_httpPort << "</PrefItem>\n"
            << extra << "</ServerRoot></ConfigurationRoot>\n";
    }
    // Starts the server and waits until it listens on its own ports. Another test can take a
    // port between its pick and the server's bind: the server then ends, and starts again on
    // fresh ports (m_port and m_httpPort change).
    bool Start(Process& core, const std::vector<std::string>& arguments = {},
               std::chrono::milliseconds limit = 15000ms)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            core.Start(m_program, arguments);
            auto deadline = std::chrono::steady_clock::now() + limit;
            while (std::chrono::steady_clock::now() < deadline) {
                if (ListensOn(core.Pid(), m_port) && ListensOn(core.Pid(), m_httpPort) && Listening(limit))
                    return true;
                if (core.WaitExit(0ms) != -1) break;
                std::this_thread::sleep_for(20ms);
            }
            if (core.Pid() > 0) {
                core.Kill();
                return false;
            }
            m_port = RawRtmp::FreePort();
            m_httpPort = RawRtmp::FreePort();
            WriteConfig(m_extra);
            fs::remove_all(m_folder + "/log");
        }
        return false;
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
    uint16_t m_port = RawRtmp::FreePort();
    uint16_t m_httpPort = RawRtmp::FreePort();

private:
    std::string m_extra;
};

class CoreFolderTest : public ::testing::Test, public CoreFolder {
protected:
    // The master's window socket, for the server and the test alike.
    NW::test::ScopedEnvFolder m_runtime{"XDG_RUNTIME_DIR"};
};

} // namespace CoreTest
