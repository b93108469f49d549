// The sweep ends the suite's programs of one folder and the node that runs that folder's
// script, and nothing of another folder.
#include "EndStrayProcesses.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ProcessTools.h"
#include "QRZMasterService.h"
#include "TempFolder.h"

namespace {

using namespace MasterTest;

// True when the child ended within the time (it is reaped then).
bool Ended(pid_t pid) { return MasterTest::WaitExit(pid, 2000ms) >= 0; }

struct Installation {
    NW::test::TempFolder dir;
    std::string folder = dir.Path() + "/";
    Installation()
    {
        for (const char* name : {"QRZCore", "qrzconv", "QRZMaster", "QRZTool"})
            fs::copy_file("/bin/sleep", folder + name);
        fs::create_directories(folder + "Apps/main");
        std::ofstream(folder + kScript) << "setTimeout(() => {}, 60000);\n";
    }
    static constexpr const char* kScript = "Apps/main/main.js";
};

TEST(EndStrayProcessesTest, EndsOnlyTheFoldersSuiteAndNode)
{
    Installation own, other;
    std::string node = QRZMaster::QRZMasterService::NodeProgram(own.folder);
    ASSERT_TRUE(fs::exists(node)) << "node is needed for this test";
    struct Case {
        const char* what;
        pid_t pid;
        bool ended;
    };
    std::vector<Case> cases = {
        {"own QRZCore", Spawn(own.folder + "QRZCore", {"60"}, "/"), true},
        {"own qrzconv", Spawn(own.folder + "qrzconv", {"60"}, "/"), true},
        {"own QRZMaster", Spawn(own.folder + "QRZMaster", {"60"}, "/"), true},
        {"own other program", Spawn(own.folder + "QRZTool", {"60"}, "/"), false},
        {"own node, relative script", Spawn(node, {Installation::kScript}, own.folder), true},
        {"own node, absolute script", Spawn(node, {own.folder + Installation::kScript}, "/"), true},
        {"other QRZCore", Spawn(other.folder + "QRZCore", {"60"}, "/"), false},
        {"other node", Spawn(node, {Installation::kScript}, other.folder), false},
    };
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(QRZMaster::EndStrayProcesses(own.folder, false), 5);
    for (const Case& c : cases) {
        if (c.ended) {
            EXPECT_TRUE(Ended(c.pid)) << c.what;
        }
    }
    // The signals went out together: what was not ended is still running now.
    for (const Case& c : cases) {
        if (c.ended) continue;
        EXPECT_EQ(waitpid(c.pid, nullptr, WNOHANG), 0) << c.what;
        kill(c.pid, SIGKILL);
        waitpid(c.pid, nullptr, 0);
    }
}

} // namespace
