// Files written by the models, read by the programs themselves: QRZCore and QRZAS listen on the
// ports the models wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ProcessTools.h"
#include "QRZASConfigModel.h"
#include "QRZConfigModel.h"
#include "RawRtmpClient.h"
#include "TempFolder.h"

namespace {

using namespace MasterTest;

// Tries with a new client each time, because the spawned program needs a while before it listens;
// ten seconds is the limit.
bool Accepts(uint16_t port)
{
    return WaitUntil([&] { return RawRtmp::Client().Connect(port); }, 10000ms);
}

struct ProgramFolder {
    // Declared before folder, whose initial value is built from its path.
    NW::test::TempFolder dir;
    std::string folder = dir.Path() + "/";
    ProgramFolder(const char* program, const char* name, const char* config, const char* configName)
    {
        // The Config folder must exist first, since copy_file creates no folders.
        fs::create_directories(folder + "Config");
        fs::copy_file(program, folder + name);
        fs::copy_file(config, folder + "Config/" + configName);
    }
};

TEST(ConfigModelProgramsTest, CoreServerReadsTheWrittenPorts)
{
    ProgramFolder core(QRZCORE_PATH, "QRZCore", QRZ_FIXTURE, "QRZ_Configure.xml");
    QRZConfigModel model;
    ASSERT_TRUE(model.Load(core.folder + QRZConfigModel::kFileName));
    ASSERT_TRUE(model.ReadValues());
    uint16_t rtmp = RawRtmp::FreePort(), http = RawRtmp::FreePort();
    model.Find("RtmpServicePort")->value = std::to_string(rtmp);
    model.Find("ConvServerPort")->value = std::to_string(http);
    // The new ports reach the program in two steps, WriteValues into the loaded document and Save
    // into the file, and both must be done before it starts.
    ASSERT_TRUE(model.WriteValues());
    ASSERT_TRUE(model.Save());
    pid_t pid = Spawn(core.folder + "QRZCore", {"-i", std::to_string(getpid())});
    // EXPECT rather than ASSERT, so that a port that does not answer still lets the test go on to
    // end the child process.
    EXPECT_TRUE(Accepts(rtmp));
    EXPECT_TRUE(Accepts(http));
    kill(pid, SIGKILL);
    // Reaps the killed child; its exit status is not looked at.
    waitpid(pid, nullptr, 0);
}

TEST(ConfigModelProgramsTest, AccessServiceReadsTheWrittenPort)
{
    ProgramFolder access(QRZAS_PATH, "QRZAS", QRZAS_SHIPPED, "QRZAS_Configure.xml");
    QRZASConfigModel model;
    ASSERT_TRUE(model.Load(access.folder + QRZASConfigModel::kFileName));
    ASSERT_TRUE(model.ReadValues());
    uint16_t http = RawRtmp::FreePort();
    model.Find("HttpServerPort")->value = std::to_string(http);
    model.Find("RunNumOfThreads")->value = std::to_string(1);
    ASSERT_TRUE(model.WriteValues());
    ASSERT_TRUE(model.Save());
    const std::string program = fs::path(access.folder) / "QRZAS";
    pid_t pid = Spawn(program, {"-d"});
    EXPECT_TRUE(Accepts(http));
    kill(pid, SIGTERM);
    // After SIGTERM the program has to end by itself, with exit code 0 and within five seconds.
    EXPECT_EQ(WaitExit(pid, 5000ms), 0);
}

} // namespace
