// Lumivex_console with the real engine, the built-in test devices and real servers: QRZCore and
// nginx with its RTMP module on loopback ports, ffprobe on the streams and the files; and a
// session whose recording its user may not write.
#include <unistd.h>

#include <memory>

#include "publish/testsupport/OwnNetwork.h"
#include "vendarocmd/tests/ConsoleRun.h"
#include "vendarocmd/tests/TemporaryUser.h"

namespace {

using consoletest::ConsoleRun;
using consoletest::Live;
using consoletest::Probe;
using publishtest::RtmpServerPeer;

TEST(ConsoleEndToEndTest, Vp6AndMp3ToTwoServersAndAFile) {
  RtmpServerPeer core(RtmpServerPeer::Kind::kQrzCore);
  RtmpServerPeer nginx(RtmpServerPeer::Kind::kNginx);
  ASSERT_TRUE(core.start());
  ASSERT_TRUE(nginx.start());
  ConsoleRun run;
  run.WriteVp6Mp3Profile(consoletest::ServerUrl(core.port()), consoletest::ServerUrl(nginx.port()));
  ASSERT_TRUE(run.Start({"/p", run.Profile().string()}));
  const auto publishing = [&run] { return run.Running(); };
  for (const RtmpServerPeer* server : {&core, &nginx}) {
    const std::string streams = Probe(Live(*server, "e2e"), publishing);
    EXPECT_NE(streams.find("codec_name=vp6f\nwidth=320\nheight=240\nr_frame_rate=15/1"), std::string::npos)
        << server->name() << "\n" << streams;
    EXPECT_NE(streams.find("codec_name=mp3"), std::string::npos) << server->name() << "\n" << streams;
  }
  ASSERT_TRUE(run.Interrupt()) << run.Output();
  consoletest::ExpectVp6Mp3File(run.Videos() / "e2e.flv");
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
  const std::string primary = consoletest::ServerUrl(nginx.port());
  ConsoleRun run;
  run.WriteProfile([&](ConsoleSettings& s) {
    s.videoFormat = kVideoFormatH264;
    s.outputStreams = {{400, 320, 240}, {150, 160, 120}};
    s.audioFormat = kAudioFormatAac;
    s.sampleRate = 44100;
    s.audioBitrate = 64;
    s.primaryUrl = Utf8ToUtf16(primary);
    s.backupUrl = Utf8ToUtf16(consoletest::ServerUrl(core.port()));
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

// The default URL names no port, so the core server listens on 1935: in a network of the test's
// own, or holding the port's lock where no namespace can be made.
TEST(ConsoleEndToEndTest, WithoutAProfileTheDefaultsPublishToTheCoreServer) {
  std::unique_ptr<publishtest::FixedPortLock> lock;
  if (!publishtest::InOwnNetwork()) {
    if (publishtest::OwnNetworkPossible()) {
      const std::string out = publishtest::RunThisTestInOwnNetwork();
      EXPECT_NE(out.find("rc=0\n"), std::string::npos) << out;
      return;
    }
    lock = std::make_unique<publishtest::FixedPortLock>(1935);
  }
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

// The profile passes its checks (the folder is there), but the user running the session may not
// write to it: the session ends before it starts, saying so, instead of running without a file.
TEST(ConsoleEndToEndTest, ARecordingTheUserMayNotWriteEndsTheSession) {
  if (!TemporaryUser::Possible()) GTEST_SKIP() << "needs root, useradd and setpriv";
  const TemporaryUser user("lvr" + std::to_string(getpid()));
  const std::string runAs = user.RunAs();
  ASSERT_FALSE(runAs.empty());
  ConsoleRun run;
  const fs::path locked = run.Folder() / "locked";
  const fs::path file = locked / "e2e.flv";
  run.WriteProfile([&](ConsoleSettings& s) {
    s.videoFormat = kVideoFormatVP6;
    s.outputStreams = {{300, 320, 240}};
    s.frameRate = 15;
    s.audioFormat = kAudioFormatMp3;
    s.publishingEnabled = false;
    s.fileEnabled = true;
    s.outputPath = Utf8ToUtf16(file.string());
  });
  // Everything of the run is the user's but the folder of the recording.
  ASSERT_EQ(std::system(("chown -R " + user.Name() + " '" + run.Folder().string() + "'").c_str()), 0);
  fs::create_directories(locked);
  fs::permissions(locked, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  int exitCode = -1;
  // Bounded: a session that went on would otherwise hold the test.
  const std::string out = run.Send("/p '" + run.Profile().string() + "'", &exitCode, "timeout 60 " + runAs);
  EXPECT_NE(out.find("Error creating file " + file.string() + "\n"
                     "Error: Problem creating output file. Could not create output file. Please check that the path "
                     "is valid and the file is not in use by any other application.\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(exitCode, 1) << out;
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
