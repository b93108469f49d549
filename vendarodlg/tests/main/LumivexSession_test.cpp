// Sessions of the real Lumivex program with the real engine and the built-in test devices on an X
// screen, driven with xdotool: Start publishes to nginx and QRZCore and records a file that
// ffprobe reads and ffmpeg decodes; Stop ends it; a Record press reaches a server that announces
// DVR; and the pictures of the Encoding Log during a session and of a refused start.
#include <gtest/gtest.h>

#include "platform/vendor/Trackora.h"
#include "publish/testsupport/ScriptedRtmpServer.h"
#include "vendarocmd/tests/ConsoleRun.h"
#include "vendarodlg/tests/main/ProgramOnScreen.h"

namespace {

using namespace std::chrono_literals;
using consoletest::ConsoleRun;
using consoletest::Live;
using consoletest::Probe;
using lumivextest::LumivexOnScreen;
using lumivextest::Shoot;
using publishtest::RtmpServerPeer;

// Where the dialog's buttons lie in its 1024 x 768 window.
constexpr int kStartX = 437, kStopX = 577, kRecordX = 956, kButtonsY = 745;

// The window program in the run's folders, with the profile given by "/p", its error output in
// the run's folder.
class WindowRun : public LumivexOnScreen {
 public:
  explicit WindowRun(ConsoleRun& run)
      : LumivexOnScreen((Prepare(run), std::vector<std::string>{"/p", run.Profile().string()}),
                        run.Folder() / "window.txt"),
        m_run(run) {}
  // Presses Stop and waits until the stop has written the session's statistics to the log: a
  // close before that would be asked about the session still streaming.
  bool Stop() {
    Click(kStopX, kButtonsY);
    return WaitForLog("Publishing Statistics");
  }
  // Waits until the session log holds the text.
  bool WaitForLog(const std::string& text) {
    return WaitFor([&] { return m_run.SessionLog().find(text) != std::string::npos; });
  }
  // The program's state and the end of its session log, where an engine error that a message box
  // shows over the window is written first.
  std::string Diagnosis() {
    const std::string log = m_run.SessionLog();
    constexpr std::size_t kTail = 3000;
    return LumivexOnScreen::Diagnosis() + "\nthe session log ends with:\n" +
           log.substr(log.size() > kTail ? log.size() - kTail : 0);
  }
 private:
  static void Prepare(ConsoleRun& run) {
    setenv("HOME", run.Home().c_str(), 1);
    setenv("XDG_CONFIG_HOME", run.Config().c_str(), 1);
    // Answered before: no opt-in question over the window.
    UTSetOptIn(1);
  }

  ConsoleRun& m_run;
};

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(LumivexSessionTest, Vp6AndMp3ToNginxAndQrzCoreAndAnFlvFile) {
  RtmpServerPeer nginx(RtmpServerPeer::Kind::kNginx);
  RtmpServerPeer core(RtmpServerPeer::Kind::kQrzCore);
  ASSERT_TRUE(nginx.start());
  ASSERT_TRUE(core.start());
  ConsoleRun run;
  run.WriteVp6Mp3Profile(consoletest::ServerUrl(nginx.port()), consoletest::ServerUrl(core.port()));
  WindowRun window(run);
  ASSERT_TRUE(window.Found()) << window.Diagnosis();
  window.Click(kStartX, kButtonsY);
  const auto publishing = [&window] { return window.Running(); };
  for (const RtmpServerPeer* server : {&nginx, &core}) {
    const std::string streams = Probe(Live(*server, "e2e"), publishing);
    EXPECT_NE(streams.find("codec_name=vp6f\nwidth=320\nheight=240"), std::string::npos)
        << server->name() << "\n" << streams;
    EXPECT_NE(streams.find("codec_name=mp3"), std::string::npos) << server->name() << "\n" << streams;
  }
  Shoot("lumivex-session-encoding-log");
  ASSERT_TRUE(window.Stop()) << window.Diagnosis();
  EXPECT_EQ(window.Close(), 0) << window.Diagnosis();
  consoletest::ExpectVp6Mp3File(run.Videos() / "e2e.flv");
  // The session header: the profile between two rules, the graph without and then with its types.
  const std::string log = run.SessionLog();
  EXPECT_EQ(Occurrences(log, std::string(58, '=') + "\r\n<?xml"), 1u);
  EXPECT_EQ(Occurrences(log, "DumpGraph ["), 2u) << log;
  EXPECT_NE(log.find("Major type "), std::string::npos);
}

TEST(LumivexSessionTest, H264AndAacToAnF4vFile) {
  RtmpServerPeer nginx(RtmpServerPeer::Kind::kNginx);
  ASSERT_TRUE(nginx.start());
  ConsoleRun run;
  run.WriteRecordingProfile(kVideoFormatH264, kAudioFormatAac, consoletest::ServerUrl(nginx.port()), "e2e.f4v");
  WindowRun window(run);
  ASSERT_TRUE(window.Found()) << window.Diagnosis();
  window.Click(kStartX, kButtonsY);
  const std::string streams = Probe(Live(nginx, "e2e"), [&window] { return window.Running(); });
  EXPECT_NE(streams.find("codec_name=h264\nwidth=320\nheight=240"), std::string::npos) << streams;
  ASSERT_TRUE(consoletest::WaitForMedia(run.Videos() / "e2e.f4v", 2.0, [&window] { return window.Running(); }));
  ASSERT_TRUE(window.Stop()) << window.Diagnosis();
  EXPECT_EQ(window.Close(), 0) << window.Diagnosis();
  const std::filesystem::path file = run.Videos() / "e2e.f4v";
  const std::string probed = Probe(file.string());
  EXPECT_NE(probed.find("codec_name=h264"), std::string::npos) << probed;
  EXPECT_NE(probed.find("codec_name=aac"), std::string::npos) << probed;
  EXPECT_EQ(consoletest::DecodeErrors(file), "");
}

TEST(LumivexSessionTest, ARecordPressReachesTheServerThatAnnouncesDvr) {
  publishtest::ScriptedRtmpServer server;
  server.setVersionText("x/3,5,1,516");
  ConsoleRun run;
  run.WriteProfile([&](ConsoleSettings& s) {
    s.outputStreams = {{300, 320, 240}};
    s.primaryUrl = Utf8ToUtf16(server.url());
    s.streamName = u"e2e";
    s.fileEnabled = false;
  });
  WindowRun window(run);
  ASSERT_TRUE(window.Found()) << window.Diagnosis();
  ASSERT_TRUE(window.MoveToTopLeft()) << window.Diagnosis();
  // The Record button follows the connection's state: pressed once it no longer looks disabled.
  const QRect record(kRecordX - 30, kButtonsY - 8, 60, 16);
  const QImage disabled = lumivextest::Screen().copy(record);
  window.Click(kStartX, kButtonsY);
  ASSERT_GE(server.waitForCommands("publish", 1, 30000), 1u);
  ASSERT_TRUE(window.WaitForLog("Primary - Connected")) << window.Diagnosis();
  ASSERT_TRUE(window.WaitFor([&] { return lumivextest::Screen().copy(record) != disabled; })) << "Record enabled";
  window.Click(kRecordX, kButtonsY);
  ASSERT_EQ(server.waitForCommands("DVRSetStreamInfo,", 1, 30000), 1u);
  std::string request;
  for (const std::string& command : server.commands())
    if (command.starts_with("DVRSetStreamInfo,")) request = command;
  EXPECT_NE(request.find("streamName:e2e"), std::string::npos) << request;
  EXPECT_NE(request.find("append:false"), std::string::npos) << request;
  ASSERT_TRUE(window.Stop()) << window.Diagnosis();
  // The stop paused the recording first.
  EXPECT_EQ(server.waitForCommands("DVRSetStreamInfo,", 2, 30000), 2u);
  EXPECT_EQ(window.Close(), 0) << window.Diagnosis();
}

TEST(LumivexSessionTest, ARefusedStartShowsItsMessage) {
  ConsoleRun run;
  run.WriteProfile([](ConsoleSettings& s) {
    s.outputStreams = {{300, 320, 240}};
    s.primaryUrl = u"rtmp://host";
    s.streamName = u"e2e";
  });
  WindowRun window(run);
  ASSERT_TRUE(window.Found()) << window.Diagnosis();
  window.Click(kStartX, kButtonsY);
  EXPECT_TRUE(window.WaitForLog("Invalid Primary OBQ URL : Please enter Primary URL in "
                                "rtmp[t]://hostname:[portno]/applicationpath format."))
      << run.SessionLog();
  EXPECT_TRUE(window.WaitForWindow("Invalid Primary OBQ URL")) << window.Diagnosis();
  Shoot("lumivex-refused-start");
  EXPECT_TRUE(window.Running());
}

}  // namespace
