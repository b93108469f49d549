// QRZCore as a real process: started from a test configuration in a program folder of its own,
// watched through its listening port, its log, its exit status and the master's window socket.
#include "CoreProcess.h"

#include "NWMP/NWWindowMessage.h"

namespace {

using namespace std::chrono_literals;
using CoreTest::Process;
using QRZCoreTest = CoreTest::CoreFolderTest;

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
    }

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
