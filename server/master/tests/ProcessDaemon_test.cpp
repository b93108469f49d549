// The keepers: the child made held and then run in a session of its own, the command line's
// words, the restart pauses, and a keeper that restarts a child and stops on request.
#include "ProcessDaemon.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "ServiceProcess.h"
#include "TempFolder.h"

namespace {

using namespace QRZMaster;
using namespace std::chrono_literals;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t Lines(const std::string& path)
{
    std::string text = ReadFile(path);
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(ServiceProcessTest, CommandLineWords)
{
    const struct {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"\"/opt/a b/QRZCore\" -i 42", {"/opt/a b/QRZCore", "-i", "42"}},
        {"\"node\" \"Apps/main/main.js\"", {"node", "Apps/main/main.js"}},
        {"  plain   words ", {"plain", "words"}},
        {"\"\" x", {"", "x"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ServiceProcess::SplitCommandLine(c.line), c.words) << c.line;
}

TEST(ServiceProcessTest, HeldUntilResumedThenRunsInItsFolderAndSession)
{
    NW::test::TempFolder folder;
    ServiceProcess child;
    // Its folder, its words, its session, its standard input, and its output in its log.
    ASSERT_EQ(child.Create("/bin/sh",
                           "sh -c \"echo $(pwd) $0 $(ps -o sid= -p $$) $(readlink /proc/self/fd/0) > out; "
                           "echo said; echo complained >&2\" word",
                           folder.Path(), nullptr, folder.File("child.log")),
              0);
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(std::filesystem::exists(folder.File("out")));
    EXPECT_FALSE(child.Wait(0));
    ASSERT_EQ(child.Resume(), 0);
    EXPECT_TRUE(child.Wait(10000));
    EXPECT_EQ(child.Close(), 0);
    std::istringstream out(ReadFile(folder.File("out")));
    std::string cwd, word, null;
    pid_t session = 0;
    out >> cwd >> word >> session >> null;
    EXPECT_EQ(cwd, folder.Path());
    EXPECT_EQ(word, "word");
    EXPECT_NE(session, getsid(0));
    EXPECT_EQ(null, "/dev/null");
    EXPECT_EQ(ReadFile(folder.File("child.log")), "said\ncomplained\n");
}

TEST(ServiceProcessTest, MissingProgramFailsAtResumeAndEndedChildIsReaped)
{
    ServiceProcess missing;
    ASSERT_EQ(missing.Create("/nonexistent/QRZCore", "\"/nonexistent/QRZCore\"", "", nullptr, "/dev/null"), 0);
    EXPECT_EQ(missing.Resume(), ENOENT);
    EXPECT_TRUE(missing.Wait(10000));
    EXPECT_EQ(missing.Close(), 127);

    ServiceProcess sleeper;
    ASSERT_EQ(sleeper.Create("/bin/sleep", "sleep 30", "", nullptr, "/dev/null"), 0);
    ASSERT_EQ(sleeper.Resume(), 0);
    EXPECT_FALSE(sleeper.Wait(50));
    sleeper.Terminate();
    EXPECT_TRUE(sleeper.Wait(10000));
    EXPECT_EQ(sleeper.Close(), 128 + SIGKILL);
}

TEST(ProcessDaemonTest, RestartPausesGrowToTheLimit)
{
    const uint32_t expected[] = {0, 1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000};
    for (uint32_t ends = 0; ends < std::size(expected); ++ends)
        EXPECT_EQ(ProcessDaemon::RestartPause(ends), expected[ends]) << ends;
    EXPECT_EQ(ProcessDaemon::RestartPause(40), ProcessDaemon::kMaxPauseMs);
}

// A child that ends at once: started at once a second time, then after 1 s, 2 s, ...; the
// stop ends the pause, and the keeper signals its deletion.
TEST(ProcessDaemonTest, QuickEndsArePausedAndStopEndsThePause)
{
    NW::test::TempFolder folder;
    std::string starts = folder.File("starts");
    auto* keeper = new ProcessDaemon();
    keeper->Setup("/bin/sh", ("sh -c \"echo $0 $* >> " + starts + "\"").c_str(), 0xFFFFFFFF, ProcessDaemon::INFINITE,
                  false, false, nullptr, nullptr, nullptr, true, folder.Path().c_str());
    std::this_thread::sleep_for(2500ms);
    // At 0, 0 and 1 s; the next comes at 3 s.
    EXPECT_EQ(Lines(starts), 3u);
    // The master's id follows " -i ".
    EXPECT_NE(ReadFile(starts).find("-i " + std::to_string(getpid())), std::string::npos) << ReadFile(starts);
    NW::NWSysEvent done(false);
    auto stopAt = std::chrono::steady_clock::now();
    keeper->Stop(&done);
    ASSERT_TRUE(done.Wait(5000));
    EXPECT_LT(std::chrono::steady_clock::now() - stopAt, 1s);
    std::this_thread::sleep_for(1000ms);
    EXPECT_EQ(Lines(starts), 3u);
}

// A running child is ended by the stop; one that was killed is started again at once.
TEST(ProcessDaemonTest, KilledChildRestartsAtOnceAndStopEndsIt)
{
    NW::test::TempFolder folder;
    std::string pids = folder.File("pids");
    auto* keeper = new ProcessDaemon();
    keeper->Setup("/bin/sh", ("sh -c \"echo $$ >> " + pids + "; exec sleep 60\"").c_str(), 0xFFFFFFFF,
                  ProcessDaemon::INFINITE, false, false, nullptr, nullptr, nullptr, false, nullptr);
    auto waitLines = [&](size_t count) {
        for (int i = 0; i < 500 && Lines(pids) < count; ++i) std::this_thread::sleep_for(10ms);
        return Lines(pids);
    };
    ASSERT_EQ(waitLines(1), 1u);
    pid_t first = std::stoi(ReadFile(pids));
    kill(first, SIGKILL);
    ASSERT_EQ(waitLines(2), 2u);
    std::istringstream list(ReadFile(pids));
    pid_t second = 0;
    list >> second >> second;
    NW::NWSysEvent done(false);
    keeper->Stop(&done);
    ASSERT_TRUE(done.Wait(5000));
    EXPECT_NE(kill(second, 0), 0);
}

} // namespace
