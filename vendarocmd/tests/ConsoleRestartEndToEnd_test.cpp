// The restart timer in a real run: after one minute ("/t 0:0:1") the session stops, the program
// starts itself again with the same arguments and ends, and the new process registers under the
// same identifier, publishes again and keeps the first recording under a numbered name.
#include <sys/prctl.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "vendarocmd/tests/ConsoleRun.h"

namespace {

using consoletest::ConsoleRun;
using consoletest::Live;
using consoletest::Probe;
using consoletest::ServerUrl;
using publishtest::RtmpServerPeer;

// The process id in the registry line of the identifier, read from the area as another program
// would (UTF-16LE code units, the identifiers here are ASCII); 0 when there is none.
pid_t RegisteredProcess(const ConsoleRun& run, const std::string& id) {
  std::ifstream file(run.RegistryFile(), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::string text;
  for (std::size_t i = 0; i + 1 < bytes.size() && (bytes[i] != 0 || bytes[i + 1] != 0); i += 2) text += bytes[i];
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with(id + "#")) return std::atoi(line.c_str() + id.size() + 1);
  return 0;
}

// The arguments a process was started with.
std::vector<std::string> Arguments(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::vector<std::string> arguments;
  for (std::string argument; std::getline(file, argument, '\0');) arguments.push_back(argument);
  return arguments;
}

// The new process is the old one's child; once the old one has ended it is this test's (a
// subreaper), so its end can be waited for, and it is ended by its id whatever happens (when the
// test stopped before it found it: the console among this test's children).
struct Successor {
  ~Successor() {
    if (pid <= 0) pid = AdoptedConsole();
    if (pid > 0 && Wait(0) == -1) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  static pid_t AdoptedConsole() {
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
      std::ifstream children(task.path() / "children");
      for (pid_t child; children >> child;) {
        std::error_code error;
        if (fs::read_symlink("/proc/" + std::to_string(child) + "/exe", error).filename() == "Lumivex_console")
          return child;
      }
    }
    return -1;
  }
  int Wait(int timeoutMs) {
    for (int i = 0; i <= timeoutMs / 10; ++i) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }
  pid_t pid = -1;
};

// Realtime: the restart interval is wall time; the publishing is checked by what the server plays, not by rates.
TEST(ConsoleRestartEndToEndTest, TheSessionRestartsAfterItsIntervalAndPublishesAgain) {
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  Successor next;
  RtmpServerPeer server(RtmpServerPeer::Kind::kQrzCore);
  ASSERT_TRUE(server.start());
  ConsoleRun run;
  run.WriteVp6Mp3Profile(ServerUrl(server.port()), "");
  // "/r" registers for the OS launch and goes on to encode; the restart leaves it out.
  const std::vector<std::string> arguments = {"/p", run.Profile().string(), "/t", "0:0:1", "/d"};
  std::vector<std::string> first = arguments;
  first.push_back("/r");
  ASSERT_TRUE(run.Start(first));
  const std::string id = ServerUrl(server.port()) + "+e2e";
  EXPECT_NE(Probe(Live(server, "e2e")).find("codec_name=vp6f"), std::string::npos);
  const pid_t old = run.Pid();
  for (int i = 0; i < 600 && RegisteredProcess(run, id) != old; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(RegisteredProcess(run, id), old) << run.Output();
  EXPECT_TRUE(run.WaitForOutput("Successfully registered for OS launch.")) << run.Output();

  ASSERT_TRUE(run.WaitForOutput("Restarting Application...", 1, 180000)) << run.Output();
  EXPECT_EQ(run.WaitForExit(), 0) << "the old process ends once the new one has started";
  for (int i = 0; i < 1200 && ((next.pid = RegisteredProcess(run, id)) <= 0 || next.pid == old); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_GT(next.pid, 0) << "the new process registers under the same identifier\n" << run.Output();
  ASSERT_NE(next.pid, old) << run.Output();
  const std::vector<std::string> started = Arguments(next.pid);
  ASSERT_FALSE(started.empty());
  EXPECT_TRUE(started.front().ends_with("/Lumivex_console")) << started.front();
  EXPECT_EQ(std::vector<std::string>(started.begin() + 1, started.end()), arguments);

  EXPECT_NE(Probe(Live(server, "e2e")).find("codec_name=vp6f"), std::string::npos) << "it publishes again";
  ASSERT_TRUE(run.WaitForOutput("Renaming existing file from " + (run.Videos() / "e2e.flv").string())) << run.Output();
  // The first recording is kept, whole.
  consoletest::ExpectVp6Mp3File(run.Videos() / "e2e.0.flv");

  int exitCode = -1;
  EXPECT_NE(run.Send("/s '" + id + "'", &exitCode).find("Stop command send to LVQE.\n"), std::string::npos);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(next.Wait(30000), 0) << run.Output();
  consoletest::ExpectVp6Mp3File(run.Videos() / "e2e.flv");
}

}  // namespace
