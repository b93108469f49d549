// The running session in the instance registry: requests that another process of the program
// sets in its line reach it at its next poll, and the restart stops it before the new process.
#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>

#include "vendarocmd/AutoRestart.h"
#include "vendarocmd/tests/ConsoleFolder.h"
#include "vendarocmd/tests/SessionFixture.h"

namespace {

using sessiontest::ConsoleSession;

// A clock that ticks only when the test says so; Tick returns once the tick's callbacks have run,
// that is when the timer thread waits for the next one.
class ManualTicks final : public TimerTickSource {
 public:
  bool WaitForTick(ryxcommon::OS::Event& stop) override {
    std::unique_lock<std::mutex> hold(m_lock);
    ++m_entered;
    m_changed.notify_all();
    while (!stop.Check()) {
      if (m_released > m_taken) {
        ++m_taken;
        return true;
      }
      m_changed.wait_for(hold, std::chrono::milliseconds(5));
    }
    return false;
  }
  bool Tick() {
    std::unique_lock<std::mutex> hold(m_lock);
    if (!m_changed.wait_for(hold, std::chrono::seconds(60), [this] { return m_entered > m_taken; })) return false;
    const int next = m_entered + 1;
    ++m_released;
    m_changed.notify_all();
    return m_changed.wait_for(hold, std::chrono::seconds(60), [&] { return m_entered >= next; });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  int m_entered = 0;
  int m_taken = 0;
  int m_released = 0;
};

// Another run of the program, with the session's registry; its output and exit code.
int Send(const ConsoleSession& run, const std::string& arguments, std::string* output = nullptr) {
  const std::string command = "HOME='" + (run.folder.Path() / "home").string() + "' LV_COMMON_APPDATA='" +
                              run.Common().string() + "' '" LUMIVEX_CONSOLE "' " + arguments + " 2>&1";
  int exitCode = -1;
  const std::string text = ConsoleFolder::Shell(command, &exitCode);
  if (output != nullptr) *output = text;
  return exitCode;
}

std::string Identifier(ConsoleSession& run) {
  std::u16string identifier;
  EXPECT_EQ(run.command->GetUniqueIdentifier(identifier), S_OK);
  // Quoted for the shell; built in steps, as g++ 12 warns wrongly about "'" + text.
  std::string quoted(1, '\'');
  quoted += Utf16ToUtf8(identifier);
  quoted += '\'';
  return quoted;
}

const std::string kNoSession = "No LVQE process is running.\n";

TEST(SessionRegistryTest, AStopRequestFromAnotherProcessEndsTheSessionWithExitCodeZero) {
  ManualTicks ticks;
  ConsoleSession run(&ticks);
  ASSERT_EQ(run.command->StartCommandThread(), S_OK);
  const std::string id = Identifier(run);
  std::string listed;
  Send(run, "/s", &listed);
  EXPECT_EQ(listed.find(kNoSession), std::string::npos) << "the session is registered: " << listed;
  ASSERT_EQ(Send(run, "/s " + id), 0);
  ASSERT_TRUE(ticks.Tick());
  run.WaitForEnd();
  EXPECT_EQ(run.command->ExitCode(), 0);
  const std::vector<std::string> calls = run.engine.Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Stop"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Shutdown"), 1);
  EXPECT_TRUE(std::filesystem::exists(run.StartupProfile())) << "a stop on request saves the profile";
  Send(run, "/s", &listed);
  EXPECT_NE(listed.find(kNoSession), std::string::npos) << "its line is gone: " << listed;
}

TEST(SessionRegistryTest, DvrRequestsReachTheEngineOnePerPoll) {
  const struct {
    const char* what;
    std::vector<std::vector<std::string>> polls;  // the requests sent before each poll
    std::vector<DVRSettings> records;             // what reached the engine as command 8
    std::vector<std::string> lines;               // logged, in this order
    int stateCommands = 0;
  } cases[] = {
      {"start", {{"/dvrstart"}}, {{.startNow = true, .startRec = -1, .stopRec = -1}}, {"Start DVR command received"}},
      {"start then stop within one poll: the second's flags",
       {{"/dvrstart", "/dvrstop"}},
       {{.stopNow = true, .startRec = -1, .stopRec = -1}},
       {"Stop DVR command received"}},
      {"the second request of the session appends",
       {{"/dvrstart"}, {"/dvrstop"}},
       {{.startNow = true, .startRec = -1, .stopRec = -1}, {.stopNow = true, .startRec = -1, .stopRec = -1, .append = true}},
       {"Start DVR command received", "Stop DVR command received"}},
      {"state", {{"/dvrstate"}}, {}, {"Get DVR State command received"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ManualTicks ticks;
    ConsoleSession run(&ticks);
    ASSERT_EQ(run.command->StartCommandThread(), S_OK);
    const std::string id = Identifier(run);
    for (const auto& requests : c.polls) {
      for (const std::string& request : requests) ASSERT_EQ(Send(run, request + " " + id), 0) << request;
      ASSERT_TRUE(ticks.Tick());
      EXPECT_EQ(run.Marker(), E_NOTIMPL) << "the session runs on";
    }
    // A poll without a new request does nothing more.
    ASSERT_TRUE(ticks.Tick());
    run.Marker();
    const std::vector<DVRSettings> records = run.engine.DvrRequests();
    ASSERT_EQ(records.size(), c.records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      const DVRSettings& got = records[i];
      const DVRSettings& want = c.records[i];
      EXPECT_EQ(std::make_tuple(bool(got.startNow), bool(got.stopNow), got.startRec, got.stopRec, got.begOffset,
                                got.endOffset, got.maxLen, bool(got.append)),
                std::make_tuple(bool(want.startNow), bool(want.stopNow), want.startRec, want.stopRec, want.begOffset,
                                want.endOffset, want.maxLen, bool(want.append)))
          << i;
    }
    const std::vector<std::string> calls = run.engine.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SendCommand(9)"), c.stateCommands);
    const std::string output = run.Output();
    std::size_t at = 0;
    for (const std::string& line : c.lines) {
      at = output.find(line, at);
      ASSERT_NE(at, std::string::npos) << line << " in\n" << output;
      ++at;
    }
    // One action per new request: nothing else was received.
    std::size_t received = 0;
    for (std::size_t pos = 0; (pos = output.find("command received", pos)) != std::string::npos; ++pos) ++received;
    EXPECT_EQ(received, c.lines.size()) << output;
  }
}

TEST(SessionRegistryTest, TheRestartShutsTheEngineDownBeforeStartingTheNewProcess) {
  lvtest::TestFolder outFolder;
  const std::string out = (outFolder.Path() / "started").string();
  ConsoleSession run(nullptr, u"/bin/sh -c \"echo started > '" + Utf8ToUtf16(out) + u"'\"", {u"/t", u"0:0:1"});
  run.command->ChooseRestartInterval();
  ASSERT_EQ(run.command->RestartMinutes(), 1u);
  ASSERT_EQ(run.command->StartCommandThread(), S_OK);
  const std::string id = Identifier(run);
  // The program's main thread waits for the command thread, as RunProgram does: it has taken the
  // thread's handle before the restart comes.
  std::thread programWait([&] { run.command->Close(); });
  // Whatever happens below, the loop ends (the program's end would abort it) and the wait returns.
  const std::unique_ptr<void, std::function<void(void*)>> endLoop(&programWait, [&](void*) {
    run.command->CallCommand(CVendaroCmd::kAbort);
    programWait.join();
  });
  for (int i = 0; i < 6000 && run.command->ThreadExists(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_FALSE(run.command->ThreadExists());

  std::vector<std::string> callsAtTheEnd;
  std::vector<int> ended;
  CAutoRestart timer(run.command.get(), 1, [&](int code) {
    ended.push_back(code);
    callsAtTheEnd = run.engine.Calls();
  });
  EXPECT_EQ(timer.Run(), 0u);
  EXPECT_EQ(ended, std::vector<int>{0});
  const auto stop = std::find(callsAtTheEnd.begin(), callsAtTheEnd.end(), "Stop");
  const auto shutdown = std::find(callsAtTheEnd.begin(), callsAtTheEnd.end(), "Shutdown");
  ASSERT_NE(stop, callsAtTheEnd.end());
  ASSERT_NE(shutdown, callsAtTheEnd.end()) << "the engine is shut down before the process ends";
  EXPECT_LT(stop, shutdown);
  for (int i = 0; i < 600 && !std::filesystem::exists(out); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(lvtest::ReadWholeFile(out), "started\n");
  // The loop goes on (the process would have ended), the session has left the registry and the
  // profile was not saved.
  EXPECT_EQ(run.Marker(), E_NOTIMPL);
  std::string listed;
  Send(run, "/s", &listed);
  EXPECT_NE(listed.find(kNoSession), std::string::npos) << listed;
  EXPECT_FALSE(std::filesystem::exists(run.StartupProfile()));
  const std::string output = run.Output();
  EXPECT_NE(output.find("Restarting Application..."), std::string::npos) << output;
}

// A restart that comes once the session has ended on request starts no new process: that would
// undo the stop.
TEST(SessionRegistryTest, ARestartAfterAStopOnRequestStartsNoNewProcess) {
  lvtest::TestFolder outFolder;
  const std::string out = (outFolder.Path() / "started").string();
  ManualTicks ticks;
  ConsoleSession run(&ticks, u"/bin/sh -c \"echo started > '" + Utf8ToUtf16(out) + u"'\"", {u"/t", u"0:0:1"});
  run.command->ChooseRestartInterval();
  ASSERT_EQ(run.command->StartCommandThread(), S_OK);
  ASSERT_EQ(Send(run, "/s " + Identifier(run)), 0);
  ASSERT_TRUE(ticks.Tick());
  run.WaitForEnd();
  std::vector<int> ended;
  CAutoRestart timer(run.command.get(), 1, [&](int code) { ended.push_back(code); });
  EXPECT_EQ(timer.Run(), 0u);
  EXPECT_TRUE(ended.empty());
  EXPECT_EQ(run.command->ExitCode(), 0);
  EXPECT_EQ(run.Output().find("Restarting Application..."), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
