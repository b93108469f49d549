// Lumivex_console with the real engine, the built-in test devices and real servers: QRZCore and
// nginx with its RTMP module on loopback ports, ffprobe on the streams and the files.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/win32/WideString.h"
#include "profile/ProfileCodes.h"
#include "publish/testsupport/PeerProcess.h"
#include "publish/testsupport/RtmpServerPeer.h"
#include "vendarocmd/VendaroCmd.h"

namespace fs = std::filesystem;
using publishtest::RtmpServerPeer;

namespace {

// A console run in folders of its own, ended with SIGINT (it installs no handler).
class ConsoleRun {
 public:
  ConsoleRun() : m_folder(publishtest::MakeTempFolder("lv-console-e2e")) {
    for (const fs::path& f : {Home(), Videos(), Config()}) fs::create_directories(f);
  }
  ~ConsoleRun() {
    m_process.stop();
    publishtest::RemoveFolder(m_folder);
  }
  fs::path Home() const { return fs::path(m_folder) / "home"; }
  fs::path Videos() const { return Home() / "Videos"; }
  fs::path Config() const { return fs::path(m_folder) / "config"; }
  fs::path Profile() const { return fs::path(m_folder) / "session.xml"; }

  // The test devices, the format's codecs, one profile written as the window program would.
  void WriteProfile(const std::function<void(ConsoleSettings&)>& setUp) {
    CVendaroCmd command(u"prog");
    ConsoleSettings& s = command.Settings();
    command.SetDefaultSettings();
    s.videoEnabled = s.audioEnabled = true;
    s.videoDevice = u"Test Pattern";
    s.audioDevice = u"Test Tone";
    s.logLevel = 100;
    // Its session log stays in the run's folder, not in the videos folder of the user running the tests.
    s.logDirectory = Utf8ToUtf16(m_folder);
    setUp(s);
    command.SettingsToProfile();
    command.Profile().SetPath(Utf8ToUtf16(Profile().string()));
    ASSERT_EQ(command.Profile().SaveToFile(), S_OK);
  }
  bool Start(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = Environment();
    argv.push_back(LUMIVEX_CONSOLE);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return m_process.start(argv, m_folder, m_folder + "/console.txt");
  }
  bool Running() { return m_process.running(); }
  // What the console printed (its settings summary and log lines), for failure messages.
  std::string Output() const { return publishtest::CommandOutput("cat '" + m_folder + "/console.txt'"); }
  // True when the console was still running (it must not have ended by itself) and has ended.
  bool Interrupt() {
    if (!m_process.running()) return false;
    kill(m_process.pid(), SIGINT);
    return m_process.wait(20000) != -1;
  }
  // The orderly stop: "/s <identifier>" from a second run of the program, which the session
  // reads at its next poll. The session's exit code, or -1 when it did not end.
  int StopFromAnotherProcess(const std::string& identifier) {
    if (!m_process.running()) return -1;
    std::string command;
    for (const std::string& part : Environment()) command += "'" + part + "' ";
    publishtest::CommandOutput(command + "'" LUMIVEX_CONSOLE "' /s '" + identifier + "' 2>&1");
    return m_process.wait(60000);
  }

 private:
  std::vector<std::string> Environment() const {
    return {"env", "HOME=" + Home().string(), "XDG_CONFIG_HOME=" + Config().string(),
            "LV_COMMON_APPDATA=" + m_folder + "/common"};
  }

  std::string m_folder;
  publishtest::PeerProcess m_process;
};

// ffprobe's stream lines ("codec_name=..." and the others asked for) of a stream or a file, once
// it answers (the publisher needs a moment to connect). A live stream is asked for only while its
// publisher runs: a console that ended early fails the test at once instead of after minutes.
std::string Probe(const std::string& input, const std::function<bool()>& publishing = [] { return true; }) {
  const std::string command = "ffprobe -v error -rw_timeout 5000000 -show_entries "
                              "stream=codec_name,width,height,r_frame_rate -of default=nw=1 '" + input + "' 2>&1";
  std::string output;
  for (int i = 0; i < 40 && publishing(); ++i) {
    output = publishtest::CommandOutput(command);
    if (output.find("codec_name=") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  return output;
}

std::string Live(const RtmpServerPeer& server, const std::string& name) {
  return "rtmp://127.0.0.1:" + std::to_string(server.port()) + "/live/" + name;
}

TEST(ConsoleEndToEndTest, Vp6AndMp3ToTwoServersAndAFile) {
  RtmpServerPeer core(RtmpServerPeer::Kind::kQrzCore);
  RtmpServerPeer nginx(RtmpServerPeer::Kind::kNginx);
  ASSERT_TRUE(core.start());
  ASSERT_TRUE(nginx.start());
  ConsoleRun run;
  run.WriteProfile([&](ConsoleSettings& s) {
    s.videoFormat = kVideoFormatVP6;
    s.outputStreams = {{300, 320, 240}};
    s.frameRate = 15;
    s.audioFormat = kAudioFormatMp3;
    s.primaryUrl = Utf8ToUtf16("rtmp://127.0.0.1:" + std::to_string(core.port()) + "/live");
    s.backupUrl = Utf8ToUtf16("rtmp://127.0.0.1:" + std::to_string(nginx.port()) + "/live");
    s.streamName = u"e2e";
    s.fileEnabled = true;
    s.outputPath = u"e2e.flv";
  });
  ASSERT_TRUE(run.Start({"/p", run.Profile().string()}));
  const auto publishing = [&run] { return run.Running(); };
  for (const RtmpServerPeer* server : {&core, &nginx}) {
    const std::string streams = Probe(Live(*server, "e2e"), publishing);
    EXPECT_NE(streams.find("codec_name=vp6f\nwidth=320\nheight=240\nr_frame_rate=15/1"), std::string::npos)
        << server->name() << "\n" << streams;
    EXPECT_NE(streams.find("codec_name=mp3"), std::string::npos) << server->name() << "\n" << streams;
  }
  ASSERT_TRUE(run.Interrupt()) << run.Output();
  const std::string file = (run.Videos() / "e2e.flv").string();
  const std::string streams = Probe(file);
  EXPECT_NE(streams.find("codec_name=vp6f"), std::string::npos) << streams;
  EXPECT_NE(streams.find("codec_name=mp3"), std::string::npos) << streams;
  EXPECT_EQ(publishtest::CommandOutput("ffmpeg -v error -i '" + file + "' -f null - 2>&1"), "");
}

// Two streams share the one connection to each server. QRZCore gives them two stream ids and
// plays each at its own size; nginx answers every createStream of a connection with the same id,
// so it cannot tell the two apart and plays a mix of them: there the test only sees both names
// published.
TEST(ConsoleEndToEndTest, H264AndAacInTwoSizesToTwoServersAndAnF4vFile) {
  RtmpServerPeer nginx(RtmpServerPeer::Kind::kNginx);
  RtmpServerPeer core(RtmpServerPeer::Kind::kQrzCore);
  ASSERT_TRUE(nginx.start());
  ASSERT_TRUE(core.start());
  const std::string primary = "rtmp://127.0.0.1:" + std::to_string(nginx.port()) + "/live";
  ConsoleRun run;
  run.WriteProfile([&](ConsoleSettings& s) {
    s.videoFormat = kVideoFormatH264;
    s.outputStreams = {{400, 320, 240}, {150, 160, 120}};
    s.audioFormat = kAudioFormatAac;
    s.sampleRate = 44100;
    s.audioBitrate = 64;
    s.primaryUrl = Utf8ToUtf16(primary);
    s.backupUrl = Utf8ToUtf16("rtmp://127.0.0.1:" + std::to_string(core.port()) + "/live");
    s.streamName = u"live%i";
    s.fileEnabled = true;
    s.outputPath = u"e2e%i.f4v";
  });
  ASSERT_TRUE(run.Start({"/p", run.Profile().string()}));
  const auto publishing = [&run] { return run.Running(); };
  const struct {
    const char* name;
    const char* video;
  } streams[] = {{"live1", "codec_name=h264\nwidth=320\nheight=240"}, {"live2", "codec_name=h264\nwidth=160\nheight=120"}};
  for (const auto& stream : streams) {
    const std::string probed = Probe(Live(core, stream.name), publishing);
    EXPECT_NE(probed.find(stream.video), std::string::npos) << stream.name << "\n" << probed << run.Output();
    EXPECT_NE(probed.find("codec_name=aac"), std::string::npos) << stream.name << "\n" << probed;
    EXPECT_NE(nginx.log().find("publish: name='" + std::string(stream.name) + "'"), std::string::npos)
        << stream.name << "\n" << nginx.log();
  }
  // An F4V file is readable once a fragment ends or the file is closed, so this run stops in order.
  ASSERT_EQ(run.StopFromAnotherProcess(primary + "+live1"), 0) << run.Output();
  for (const char* name : {"e2e1.f4v", "e2e2.f4v"}) {
    const std::string file = (run.Videos() / name).string();
    const std::string probed = Probe(file);
    EXPECT_NE(probed.find("codec_name=h264"), std::string::npos) << name << "\n" << probed;
    EXPECT_NE(probed.find("codec_name=aac"), std::string::npos) << name << "\n" << probed;
    EXPECT_EQ(publishtest::CommandOutput("ffmpeg -v error -i '" + file + "' -f null - 2>&1"), "") << name;
  }
}

TEST(ConsoleEndToEndTest, WithoutAProfileTheDefaultsPublishToTheCoreServer) {
  RtmpServerPeer core(RtmpServerPeer::Kind::kQrzCore, 0, 1935);
  ASSERT_TRUE(core.start());
  ConsoleRun run;
  ASSERT_TRUE(run.Start({}));
  EXPECT_NE(Probe("rtmp://127.0.0.1:1935/live/livestream", [&run] { return run.Running(); })
                .find("codec_name=vp6f\nwidth=320\nheight=240"),
            std::string::npos)
      << run.Output();
  ASSERT_TRUE(run.Interrupt()) << run.Output();
  EXPECT_NE(Probe((run.Videos() / "sample.flv").string()).find("codec_name=vp6f"), std::string::npos);
}

}  // namespace
