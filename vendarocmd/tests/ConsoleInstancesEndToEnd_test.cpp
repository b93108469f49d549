// Two console processes that meet in the instance registry: a real session publishing to real
// servers (QRZCore, nginx with its RTMP module, the scripted server that announces DVR) and
// recording, and one-shot runs of the program that list it, stop it and send it DVR requests;
// another local user can do neither.
#include <sys/stat.h>

#include "publish/testsupport/ScriptedRtmpServer.h"
#include "vendarocmd/tests/ConsoleRun.h"
#include "vendarocmd/tests/TemporaryUser.h"

namespace {

using consoletest::ConsoleRun;
using consoletest::Live;
using consoletest::Probe;
using consoletest::ServerUrl;
using publishtest::RtmpServerPeer;
using publishtest::ScriptedRtmpServer;

const std::string kNotRunning = "LVQE with provided Unique Identifier not running.\n";
const std::string kNoSession = "No LVQE process is running.\n";
const std::string kListed = "All running LVQE sessions are:\n";

// The session of ConsoleRun::WriteVp6Mp3Profile started; its identifier.
std::string StartSession(ConsoleRun& run, int primaryPort, int backupPort = 0) {
  run.WriteVp6Mp3Profile(ServerUrl(primaryPort), backupPort != 0 ? ServerUrl(backupPort) : "");
  EXPECT_TRUE(run.Start({"/p", run.Profile().string()}));
  return ServerUrl(primaryPort) + "+e2e";
}

// Waits until the session's line is in the registry ("/s" lists it).
bool WaitForRegistration(const ConsoleRun& run, const std::string& id) {
  for (int i = 0; i < 600; ++i) {
    if (run.Send("/s").find(kListed + id) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// "/s" from a second process ends the session at its next poll: exit code 0, the line gone, the
// profile saved and the whole recording readable.
TEST(ConsoleInstancesEndToEndTest, AStopFromAnotherProcessEndsTheSession) {
  for (const RtmpServerPeer::Kind kind : {RtmpServerPeer::Kind::kQrzCore, RtmpServerPeer::Kind::kNginx}) {
    RtmpServerPeer server(kind);
    SCOPED_TRACE(server.name());
    ASSERT_TRUE(server.start());
    ConsoleRun run;
    const std::string id = StartSession(run, server.port());
    EXPECT_NE(Probe(Live(server, "e2e")).find("codec_name=vp6f\nwidth=320\nheight=240"), std::string::npos);
    ASSERT_TRUE(WaitForRegistration(run, id)) << run.Output();

    const struct {
      std::string arguments;
      std::string output;
      int exitCode;
    } requests[] = {
        {"/s", kListed + id + "\n", 0},
        {"/s " + ServerUrl(server.port()) + "+other", kNotRunning + kListed + id + "\n", 1},
        {"/s '" + id + "'", "Stop command send to LVQE.\n", 0},
    };
    std::chrono::steady_clock::time_point sent;
    for (const auto& r : requests) {
      int exitCode = -1;
      const std::string out = run.Send(r.arguments, &exitCode);
      sent = std::chrono::steady_clock::now();
      EXPECT_NE(out.find(r.output), std::string::npos) << r.arguments << "\n" << out;
      EXPECT_EQ(exitCode, r.exitCode) << r.arguments;
    }
    EXPECT_EQ(run.WaitForExit(), 0) << run.Output();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
    RecordProperty(std::string("stop_ms_") + server.name(), int(took.count()));
    // At most one poll (a second) and the stop, which both servers answer at once: under a second
    // measured on a loaded machine. The bound leaves room for more load, and fails a stop that
    // waits for an unpublish the server never confirms (5 s a stream).
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_NE(run.Send("/s").find(kNoSession), std::string::npos) << "its line is gone";
    EXPECT_TRUE(fs::exists(run.StartupProfile())) << "a stop on request saves the profile";
    consoletest::ExpectVp6Mp3File(run.Videos() / "e2e.flv");
  }
}

// DVR requests from a second process reach the running session, which sends them to the server
// that announces DVR (from version 3.5) and tells why the other gets none (QRZCore announces an
// older version, nginx none).
TEST(ConsoleInstancesEndToEndTest, DvrRequestsReachTheServerThatAnnouncesDvr) {
  for (const RtmpServerPeer::Kind kind : {RtmpServerPeer::Kind::kQrzCore, RtmpServerPeer::Kind::kNginx}) {
    RtmpServerPeer backup(kind);
    SCOPED_TRACE(backup.name());
    ASSERT_TRUE(backup.start());
    ScriptedRtmpServer primary;
    primary.setVersionText("x/3,5,1,516");
    primary.setRecordedLength(2.5);
    ConsoleRun run;
    const std::string id = StartSession(run, primary.port(), backup.port());
    EXPECT_NE(Probe(Live(backup, "e2e")).find("codec_name=vp6f"), std::string::npos);
    ASSERT_TRUE(WaitForRegistration(run, id)) << run.Output();

    const struct {
      const char* request;
      const char* sent;
      const char* received;
      const char* serverCommand;  // what reaches the primary server, and its count then
      std::size_t serverCount;
      std::vector<std::string> fields;  // in the last such command
    } requests[] = {
        {"/dvrstart", "DVR Start command send to LVQE.\n", "Start DVR command received", "DVRSetStreamInfo,", 1,
         {"streamName:e2e", "append:false"}},
        {"/dvrstop", "DVR Stop command send to LVQE.\n", "Stop DVR command received", "DVRSetStreamInfo,", 2,
         {"streamName:e2e", "append:true"}},
        {"/dvrstate", "DVR State command send to LVQE.\n", "Get DVR State command received", "DVRGetStreamInfo,", 1,
         {",e2e"}},
    };
    for (const auto& r : requests) {
      SCOPED_TRACE(r.request);
      int exitCode = -1;
      const std::string out = run.Send(std::string(r.request) + " '" + id + "'", &exitCode);
      EXPECT_NE(out.find(r.sent), std::string::npos) << out;
      EXPECT_EQ(exitCode, 0);
      EXPECT_TRUE(run.WaitForOutput(r.received)) << run.Output();
      ASSERT_EQ(primary.waitForCommands(r.serverCommand, r.serverCount, 30000), r.serverCount);
      std::string last;
      for (const std::string& command : primary.commands())
        if (command.starts_with(r.serverCommand)) last = command;
      for (const std::string& field : r.fields) EXPECT_NE(last.find(field), std::string::npos) << last;
    }
    // Start and stop each tell about the backup server; the state query passes it by.
    EXPECT_TRUE(run.WaitForOutput("DVR functionality is available from OBQ version 3.5 and above. Requested DVR "
                                  "command will not be issued to Backup server.",
                                  2))
        << run.Output();
    EXPECT_TRUE(run.WaitForOutput("Recorded Duration    : 2.50 seconds")) << run.Output();
    EXPECT_NE(run.Send("/s '" + id + "'").find("Stop command send to LVQE.\n"), std::string::npos);
    EXPECT_EQ(run.WaitForExit(), 0) << run.Output();
  }
}

// Another local user neither stops the session nor drives it: the registry file is its owner's
// alone, so to that user no session runs.
TEST(ConsoleInstancesEndToEndTest, AnotherUserCanNeitherStopNorDriveTheSession) {
  if (!TemporaryUser::Possible()) GTEST_SKIP() << "needs root, useradd and setpriv";
  const TemporaryUser user("lvs" + std::to_string(getpid()));
  const std::string runAs = user.RunAs();
  ASSERT_FALSE(runAs.empty());
  RtmpServerPeer server(RtmpServerPeer::Kind::kQrzCore);
  ASSERT_TRUE(server.start());
  ConsoleRun run;
  const std::string id = StartSession(run, server.port());
  ASSERT_TRUE(WaitForRegistration(run, id)) << run.Output();
  // Every folder on the way to the file open to others: only the file's own mode keeps them out.
  for (fs::path folder = run.RegistryFile().parent_path(); folder != run.Folder().parent_path();
       folder = folder.parent_path())
    fs::permissions(folder, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  struct stat status {};
  ASSERT_EQ(stat(run.RegistryFile().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  for (const std::string request : {"/s", "/dvrstart", "/dvrstop", "/dvrstate"}) {
    int exitCode = -1;
    const std::string out = run.Send(request + " '" + id + "'", &exitCode, runAs);
    EXPECT_NE(out.find(kNotRunning + kNoSession), std::string::npos) << request << "\n" << out;
    EXPECT_NE(exitCode, 0) << request;
  }
  // The owner's request, stored after theirs, is acted on at a later poll than any of theirs
  // would be: by then the session has run on, still registered, and acted on nothing else.
  run.Send("/dvrstate '" + id + "'");
  ASSERT_TRUE(run.WaitForOutput("Get DVR State command received")) << run.Output();
  EXPECT_TRUE(run.Running()) << run.Output();
  EXPECT_NE(run.Send("/s").find(kListed + id), std::string::npos);
  for (const char* line : {"Start DVR command received", "Stop DVR command received"})
    EXPECT_EQ(run.Output().find(line), std::string::npos) << run.Output();
  EXPECT_NE(Probe(Live(server, "e2e")).find("codec_name=vp6f"), std::string::npos);
  // Its owner can.
  run.Send("/s '" + id + "'");
  EXPECT_EQ(run.WaitForExit(), 0) << run.Output();
}

}  // namespace
