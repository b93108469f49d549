// QRZMaster -d in a program folder: the three children and their command lines, a killed
// QRZCore started again, the sweeps at start and stop that spare other folders, the command
// line that ends nothing, a second master refused, and a child that keeps ending.
#include <gtest/gtest.h>

#include "MasterProcess.h"
#include "MasterWindow.h"
#include "QRZMasterService.h"

namespace {

using namespace MasterTest;

class QRZMasterTest : public MasterFolderTest {};

TEST_F(QRZMasterTest, KeepsItsChildrenAndSweepsOnlyItsFolder)
{
    // Of another installation: its core server (a stand-in of that name) and its node.
    NW::test::TempFolder other;
    fs::copy_file("/bin/sleep", other.File("QRZCore"));
    fs::create_directories(other.File("Apps/main"));
    std::ofstream(other.File("Apps/main/main.js")) << "setInterval(() => {}, 1000);\n";
    const std::string node = QRZMaster::QRZMasterService::NodeProgram(m_folder);
    pid_t otherCore = Spawn(other.File("QRZCore"), {"60"});
    pid_t otherNode = Spawn(node, {"Apps/main/main.js"}, other.Path());
    // A core server of this folder left from an earlier run: it holds the RTMP port.
    pid_t stale = Spawn(m_folder + "QRZCore", {"-i", std::to_string(getpid())});
    ASSERT_TRUE(Listening());

    StartMaster();
    EXPECT_EQ(WaitExit(stale, 5000ms), 128 + SIGKILL);
    ASSERT_TRUE(WaitChild("QRZCore"));
    ASSERT_TRUE(WaitChild("QRZConv"));
    ASSERT_TRUE(WaitChild(fs::path(node).filename().string()));
    const std::vector<std::string> idWords{"-i", std::to_string(m_master)};
    ProcessInfo core, converter, script;
    ASSERT_TRUE(Info(Child("QRZCore"), core));
    ASSERT_TRUE(Info(Child("QRZConv"), converter));
    ASSERT_TRUE(Info(Child(fs::path(node).filename().string()), script));
    EXPECT_EQ(core.words, (std::vector<std::string>{m_folder + "QRZCore", "-i", std::to_string(m_master)}));
    EXPECT_EQ(converter.words, (std::vector<std::string>{m_folder + "QRZConv", "-i", std::to_string(m_master)}));
    EXPECT_EQ(script.words, (std::vector<std::string>{node, "Apps/main/main.js"}));
    EXPECT_TRUE(Listening());

    // Killed: a new one with the same command line within a second.
    kill(core.pid, SIGKILL);
    ProcessInfo again;
    ASSERT_TRUE(WaitUntil([&] { return Info(Child("QRZCore"), again) && again.pid != core.pid; }, 1000ms));
    EXPECT_EQ(again.words, core.words);

    EXPECT_EQ(StopMaster(), 0);
    for (pid_t child : {again.pid, converter.pid, script.pid}) EXPECT_FALSE(Running(child)) << child;
    EXPECT_TRUE(Running(otherCore));
    EXPECT_TRUE(Running(otherNode));
    // Warnings and information reach the file by the end at the latest. No key in the file: the
    // built-in one, told in the log.
    EXPECT_NE(Log().find("StoredPasswordKey is not set"), std::string::npos) << Log();
    EXPECT_EQ(LogCount("ProcessDeamon destroyed."), 3u) << Log();
    for (pid_t pid : {otherCore, otherNode}) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

TEST_F(QRZMasterTest, CommandsEndNoProcess)
{
    pid_t running = Spawn(m_folder + "QRZCore", {"-i", std::to_string(getpid())});
    ASSERT_TRUE(Listening());
    const struct {
        const char* argument;
        std::vector<const char*> lines;
    } cases[] = {
        {"-v", {"QRZ Version 1.6", "The service is not installed"}},
        {"-u", {"QRZ is not installed"}},
        {"-h", {"usage:", "-d: Don't run as a Win32 Service"}},
    };
    for (const auto& c : cases) {
        std::string command = "QRZ_UNIT_FOLDER='" + m_units.Path() + "' '" + m_folder + "QRZMaster' " + c.argument;
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        char buffer[512];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        pclose(pipe);
        for (const char* line : c.lines) EXPECT_NE(out.find(line), std::string::npos) << c.argument << ": " << out;
        EXPECT_TRUE(Running(running)) << c.argument;
    }
    kill(running, SIGKILL);
    waitpid(running, nullptr, 0);
}

TEST_F(QRZMasterTest, SecondMasterFindsTheEndpointTakenAndEnds)
{
    StartMaster();
    ASSERT_TRUE(WaitChild("QRZCore"));
    pid_t core = Child("QRZCore");
    pid_t second = Spawn(m_folder + "QRZMaster", {"-d"});
    EXPECT_EQ(WaitExit(second, 5000ms), 1);
    EXPECT_NE(Log().find("Another process already serves the window QRZMasterCommandWindow[error code:39]."),
              std::string::npos)
        << Log();
    // The first keeps its endpoint and its children.
    NW::NWWindowLink link;
    EXPECT_TRUE(link.Find(QRZMaster::MasterWindow::kClassName));
    EXPECT_TRUE(Running(m_master));
    EXPECT_EQ(Child("QRZCore"), core);
    EXPECT_EQ(StopMaster(), 0);
}

// A converter that ends at once is started with growing pauses, the master idle meanwhile, and
// what it writes reaches its own log, not the master's console; without its Node.js script node
// is not started (one line says so) until the script is there.
TEST_F(QRZMasterTest, ChildThatKeepsEndingIsPausedAndMissingScriptStartsNothing)
{
    const std::string starts = m_folder + "starts";
    fs::remove(m_folder + "QRZConv");
    std::ofstream(m_folder + "QRZConv") << "#!/bin/sh\necho start >> '" << starts
                                        << "'\necho converter says hello\necho converter complains >&2\nexit 3\n";
    fs::permissions(m_folder + "QRZConv", fs::perms::owner_all);
    fs::remove(m_folder + "Apps/main/main.js");
    StartMaster();
    std::this_thread::sleep_for(9000ms);
    // At 0, 0, 1, 3 and 7 s.
    std::string text = ReadFile(starts);
    size_t count = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    EXPECT_GE(count, 4u);
    EXPECT_LE(count, 6u);
    std::istringstream stat(ReadFile("/proc/" + std::to_string(m_master) + "/stat").substr(
        ReadFile("/proc/" + std::to_string(m_master) + "/stat").rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && stat >> field; ++i)
        if (i == 14 || i == 15) ticks += std::stol(field);
    EXPECT_LT(ticks, sysconf(_SC_CLK_TCK) / 2) << "CPU time of the master";
    EXPECT_GE(LogCount("QRZConv ended"), 3u) << Log();
    std::string output = ReadFile(m_folder + "log/QRZConv.output.log");
    EXPECT_EQ(output.find("converter says hello\nconverter complains\n"), 0u) << output;
    EXPECT_EQ(ReadFile(m_dir.File("console")).find("converter"), std::string::npos) << ReadFile(m_dir.File("console"));

    const std::string node = fs::path(QRZMaster::QRZMasterService::NodeProgram(m_folder)).filename().string();
    EXPECT_EQ(Child(node), 0);
    EXPECT_EQ(LogCount(node + " ended"), 0u) << Log();
    EXPECT_EQ(LogCount("Apps/main/main.js is missing"), 1u) << Log();
    std::ofstream(m_folder + "Apps/main/main.js") << "setInterval(() => {}, 1000);\n";
    EXPECT_TRUE(WaitChild(node, 20000ms));
    EXPECT_EQ(StopMaster(), 0);
}

} // namespace
