// The master window over real sockets: posts of our own, the report tick, a second window
// refused, the socket's access, and a real QRZCore reporting its connection count.
#include "MasterWindow.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "RawRtmpClient.h"
#include "ScopedEnvFolder.h"
#include "TempFolder.h"

namespace {

using namespace QRZMaster;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

class MasterWindowTest : public ::testing::Test {
protected:
    // Runs the window's loop until the message count is reached or the time is up.
    void Pump(MasterWindow& window, int messages)
    {
        // Takes exactly this many messages, so callers pass the number they posted. A false
        // GetMessage fails the test but returns only from Pump; the test body goes on.
        for (int i = 0; i < messages; ++i) {
            NW::NWWindowMessage message{};
            ASSERT_TRUE(window.GetMessage(message));
            window.DispatchMessage(message);
        }
    }
    // The socket is looked for in this folder under kClassName. As a fixture member the folder is
    // set up before a test creates its window and goes only after that window is gone.
    NW::test::ScopedEnvFolder m_runtime{"XDG_RUNTIME_DIR"};
};

TEST_F(MasterWindowTest, StoresCountAndCoreProcessIgnoresTheRest)
{
    MasterWindow window;
    ASSERT_EQ(window.Create(0, "", 1936), 1);
    struct stat info{};
    ASSERT_EQ(stat((m_runtime.Folder() + "/" + MasterWindow::kClassName).c_str(), &info), 0);
    // The mask drops the file type bits; 0600 leaves the socket to its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    NW::NWWindowLink link;
    ASSERT_TRUE(link.Find(MasterWindow::kClassName));
    const uint32_t count = NW::nw_register_window_message(MasterWindow::kCountMessage);
    const uint32_t shutdown = NW::nw_register_window_message(MasterWindow::kShutdownMessage);
    // The count travels in the first value, the process id below in the second.
    ASSERT_TRUE(link.Post(count, 5, 0));
    ASSERT_TRUE(MasterWindow::Post(MasterWindow::kCoreProcessMessage, 0, 4321));
    // The 9s are markers: if one of these three posts were taken for a count or a process id, 9
    // would replace the 5 or the 4321 checked below.
    ASSERT_TRUE(link.Post(shutdown, 9, 9));
    ASSERT_TRUE(link.Post(MasterWindow::WM_COMMAND, 9, 9));
    ASSERT_TRUE(link.Post(MasterWindow::kWakeMessage, 9, 9));
    Pump(window, 5);
    EXPECT_EQ(window.GetConnectionCount(), 5u);
    EXPECT_EQ(window.GetCoreProcess(), 4321);

    // WM_DESTROY ends the loop.
    ASSERT_TRUE(link.Post(MasterWindow::WM_DESTROY, 0, 0));
    // WM_DESTROY is itself still delivered, so this turn succeeds; only the GetMessage after its
    // dispatch returns false.
    Pump(window, 1);
    NW::NWWindowMessage message{};
    EXPECT_FALSE(window.GetMessage(message));
}

TEST_F(MasterWindowTest, ReportTicksEveryInterval)
{
    MasterWindow window;
    ASSERT_EQ(window.Create(1, "127.0.0.1", 1936), 1);
    auto start = std::chrono::steady_clock::now();
    int ticks = 0;
    // The time is checked only between messages. With an interval of 1 the ticks are due at about
    // 1 s and 2 s, so 2500 ms leaves room for two but not for a third.
    while (std::chrono::steady_clock::now() - start < 2500ms) {
        NW::NWWindowMessage message{};
        ASSERT_TRUE(window.GetMessage(message));
        if (message.message == MasterWindow::WM_TIMER && message.wparam == MasterWindow::kReportTimer) ++ticks;
        if (ticks == 2) break;
    }
    EXPECT_EQ(ticks, 2);
    // The clock starts after Create, when the first interval may already be running, hence 1900
    // and not 2000 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1900ms);
}

TEST_F(MasterWindowTest, SecondWindowIsRefusedAndTheFirstKeepsItsEndpoint)
{
    MasterWindow first;
    ASSERT_EQ(first.Create(0, "", 1936), 1);
    {
        // The inner scope destroys the refused window before the next post, which shows that its
        // destructor leaves the first window's socket in place.
        MasterWindow second;
        EXPECT_EQ(second.Create(0, "", 1936), 0);
        EXPECT_EQ(second.GetCreateError(), 39);
        NW::NWWindowMessage message{};
        EXPECT_FALSE(second.GetMessage(message));
    }
    ASSERT_TRUE(MasterWindow::Post(NW::nw_register_window_message(MasterWindow::kCountMessage), 3, 0));
    Pump(first, 1);
    EXPECT_EQ(first.GetConnectionCount(), 3u);
}

TEST_F(MasterWindowTest, AllowedGroupMaySend)
{
    MasterWindow window;
    ASSERT_EQ(window.Create(0, "", 1936), 1);
    // Root can give the socket any group; others only one of their own.
    gid_t group = geteuid() == 0 ? 4242 : getgid();
    // Called after Create, since it changes the socket that Create made. The group needs write
    // permission to connect, so the mode goes from 0600 to 0660.
    MasterWindow::AllowGroup(group);
    struct stat info{};
    ASSERT_EQ(stat((m_runtime.Folder() + "/" + MasterWindow::kClassName).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0660u);
    EXPECT_EQ(info.st_gid, group);
}

// QRZCore, started after the window, posts its live connection count.
TEST_F(MasterWindowTest, RealCoreServerReportsItsConnections)
{
    NW::test::TempFolder folder;
    fs::create_directories(folder.File("Config"));
    fs::copy_file(QRZCORE_PATH, folder.File("QRZCore"));
    uint16_t port = RawRtmp::FreePort(), httpPort = RawRtmp::FreePort();
    std::ofstream(folder.File("Config/QRZ_Configure.xml"))
        << "<ConfigurationRoot><ServerRoot>\n"
        << "<PrefListItem name=\"RtmpServicePort\" type=\"UInt16\"><ValueItem>" << port
        << "</ValueItem></PrefListItem>\n"
        << "<PrefItem name=\"ConvServerPort\" type=\"UInt16\">" << httpPort << "</PrefItem>\n"
        << "</ServerRoot></ConfigurationRoot>\n";

    MasterWindow window;
    ASSERT_EQ(window.Create(0, "", 1936), 1);
    std::atomic<bool> stop{false};
    // The loop has a thread of its own so that counts are taken in while the test connects clients
    // and polls.
    std::thread loop([&] {
        NW::NWWindowMessage message{};
        while (!stop && window.GetMessage(message)) window.DispatchMessage(message);
    });
    pid_t core = fork();
    if (core == 0) {
        // In the child, getppid is the test process, which owns the window and so stands as the
        // master after -i.
        std::string program = folder.File("QRZCore"), parent = std::to_string(getppid());
        execl(program.c_str(), program.c_str(), "-i", parent.c_str(), nullptr);
        // Reached only when execl fails; _exit keeps the child from running on as a second copy of
        // the test.
        _exit(127);
    }
    // Polls for up to 500 times 10 ms, about 5 s, and returns the last count, so a failed check
    // shows the number actually reached.
    auto waitFor = [&](uint32_t count) {
        for (int i = 0; i < 500 && window.GetConnectionCount() != count; ++i) std::this_thread::sleep_for(10ms);
        return window.GetConnectionCount();
    };
    {
        RawRtmp::Client client;
        bool connected = false;
        // The new process needs time to open its port, so early refusals are retried.
        for (int i = 0; i < 500 && !connected; ++i) {
            connected = client.Connect(port);
            if (!connected) std::this_thread::sleep_for(10ms);
        }
        ASSERT_TRUE(connected);
        ASSERT_TRUE(client.Handshake());
        EXPECT_EQ(waitFor(1), 1u);
        RawRtmp::Client another;
        ASSERT_TRUE(another.Connect(port));
        ASSERT_TRUE(another.Handshake());
        EXPECT_EQ(waitFor(2), 2u);
    }
    // Both clients closed at the end of the scope, so the count must fall from 2 to 0.
    EXPECT_EQ(waitFor(0), 0u);
    kill(core, SIGKILL);
    waitpid(core, nullptr, 0);
    // Set before the wake post: in the other order the loop could handle the wake, still see false
    // and wait in GetMessage again, and join would hang.
    stop = true;
    MasterWindow::Post(MasterWindow::kWakeMessage, 0, 0);
    loop.join();
}

} // namespace
