// QRZCore as a real process: started from a test configuration in a program folder of its own,
// watched through its listening port, its log, its exit status and the master's window socket.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "NWMP/NWWindowMessage.h"
#include "RawHttpClient.h"
#include "RawRtmpClient.h"
#include "ScopedEnvFolder.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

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

class QRZCoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qrzcore-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        fs::create_directories(m_folder + "/Config");
        m_program = m_folder + "/QRZCore";
        fs::copy_file(QRZCORE_PATH, m_program);
        m_port = RawRtmp::FreePort();
        WriteConfig(m_port);
    }
    void TearDown() override { fs::remove_all(m_folder); }
    void WriteConfig(uint16_t port)
    {
        // RunNumberOfThreads 0: the server still runs, on one worker.
        std::ofstream(m_folder + "/Config/QRZ_Configure.xml")
            << "<ConfigurationRoot><ServerRoot>\n"
            << "<PrefItem name=\"RunNumberOfThreads\" type=\"UInt32\">0</PrefItem>\n"
            << "<PrefListItem name=\"RtmpServicePort\" type=\"UInt16\"><ValueItem>" << port
            << "</ValueItem></PrefListItem>\n"
            << "<PrefItem name=\"ConvServerPort\" type=\"UInt16\">" << m_httpPort << "</PrefItem>\n"
            << "</ServerRoot></ConfigurationRoot>\n";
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

    // The master's window socket, for the server and the test alike.
    NW::test::ScopedEnvFolder m_runtime{"XDG_RUNTIME_DIR"};
    std::string m_folder;
    std::string m_program;
    uint16_t m_port = 0;
    uint16_t m_httpPort = RawRtmp::FreePort();
};

TEST_F(QRZCoreTest, ListensAndExitsWithItsParent)
{
    Process parent;
    parent.StartSleeper();
    Process core;
    core.Start(m_program, {"-i", std::to_string(parent.Pid())});
    ASSERT_TRUE(Listening());

    FILE* ss = popen("ss -tln 2>/dev/null", "r");
    ASSERT_NE(ss, nullptr);
    std::string table;
    char line[512];
    while (std::fgets(line, sizeof line, ss) != nullptr) table += line;
    pclose(ss);
    if (!table.empty()) {
        EXPECT_NE(table.find(":" + std::to_string(m_port) + " "), std::string::npos) << table;
        EXPECT_NE(table.find(":" + std::to_string(m_httpPort) + " "), std::string::npos) << table;
    }
    HTTPTest::RawHttpClient http;
    ASSERT_TRUE(http.Connect(m_httpPort));
    http.Send("GET / HTTP/1.0\r\n\r\n");
    EXPECT_EQ(http.ReadAll(3000).rfind("HTTP/1.1 404 Not Found\r\nServer: QRZ/2.0.0\r\n", 0), 0u);

    parent.Kill();
    EXPECT_EQ(core.WaitExit(5000ms), 0);
}

TEST_F(QRZCoreTest, WithoutParentOptionItWatchesItself)
{
    Process core;
    core.Start(m_program, {});
    ASSERT_TRUE(Listening());
    EXPECT_EQ(core.WaitExit(1000ms), -1);
    core.Kill();
}

TEST_F(QRZCoreTest, PortInUseEndsWithAFatalLineAndNonZeroExit)
{
    int blocker = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_port);
    ASSERT_EQ(bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(blocker, 1), 0);
    Process core;
    core.Start(m_program, {});
    int status = core.WaitExit(15000ms);
    close(blocker);
    EXPECT_GT(status, 0);
    EXPECT_NE(Log().find("fatal error!"), std::string::npos) << Log();
}

TEST_F(QRZCoreTest, ParentThatIsGoneEndsWithAFatalLine)
{
    Process gone;
    gone.StartSleeper();
    pid_t pid = gone.Pid();
    gone.Kill();
    Process core;
    core.Start(m_program, {"-i", std::to_string(pid)});
    EXPECT_GT(core.WaitExit(10000ms), 0);
    EXPECT_NE(Log().find("Watching the parent process failed with code 34"), std::string::npos) << Log();
}

TEST_F(QRZCoreTest, MasterWindowReceivesEveryConnectionCount)
{
    NW::NWMessageWindow master;
    ASSERT_EQ(master.Create("QRZMasterCommandWindow"), 0);
    const uint32_t countMessage = NW::nw_register_window_message("QRZMaster.Connection.Count.Changed");

    Process core;
    core.Start(m_program, {});
    ASSERT_TRUE(Listening());
    auto nextCount = [&](uint64_t& count) {
        NW::NWWindowMessage message{};
        if (!master.Receive(message, 10000) || message.message != countMessage || message.lparam != 0) return false;
        count = message.wparam;
        return true;
    };
    uint64_t count = 0;
    // The probe connections of Listening() come and go first.
    RawRtmp::Client first;
    ASSERT_TRUE(first.Connect(m_port));
    ASSERT_TRUE(first.Handshake());
    RawRtmp::Client second;
    ASSERT_TRUE(second.Connect(m_port));
    ASSERT_TRUE(second.Handshake());
    do {
        ASSERT_TRUE(nextCount(count));
    } while (count != 2);
    second.Close();
    ASSERT_TRUE(nextCount(count));
    EXPECT_EQ(count, 1u);
    ASSERT_TRUE(nextCount(count));
    EXPECT_EQ(count, 1u);
    core.Kill();
}

} // namespace
