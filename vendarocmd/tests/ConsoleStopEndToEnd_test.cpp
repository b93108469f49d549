// Every way a console session ends, with the real engine, the built-in test devices and QRZCore
// on a loopback port: the stop signals of a terminal and of a service manager, a kill, the stop
// of a session the OS-launch starter started, and the stop of a session publishing to two
// servers. What is left is read with ffprobe and ffmpeg.
#include <dirent.h>
#include <unistd.h>

#include <cmath>

#include "vendarocmd/OsLaunchList.h"
#include "vendarocmd/tests/ConsoleRun.h"

namespace {

using consoletest::ConsoleRun;
using consoletest::DecodeErrors;
using consoletest::PacketTimes;
using consoletest::ServerUrl;
using consoletest::StreamKinds;
using consoletest::TrackTimes;
using consoletest::WaitForMedia;
using publishtest::RtmpServerPeer;

const std::string kNoSession = "No LVQE process is running.\n";
const std::string kAudioAndVideo = "audio\nvideo\n";

// A recording closed by the stop sequence: its two streams only, every packet decoding, and an
// onMetaData duration that is the packets' own.
void ExpectClosedRecording(const fs::path& file) {
  EXPECT_EQ(StreamKinds(file), kAudioAndVideo) << file;
  EXPECT_EQ(DecodeErrors(file), "") << file;
  const TrackTimes times = PacketTimes(file);
  const double last = std::max(times.videoEnd, times.audioEnd);
  const std::string probed =
      publishtest::CommandOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + file.string() + "'");
  ASSERT_FALSE(probed.empty()) << file;
  EXPECT_NEAR(std::stod(probed), last, 0.5) << file;
}

// Ctrl+C, a closed terminal and a service stop each run the stop of a request from the registry:
// exit code 0, the line gone, the profile saved, the recordings closed with their metadata.
TEST(ConsoleStopEndToEndTest, StopSignalsRunTheStopSequence) {
  RtmpServerPeer core(RtmpServerPeer::Kind::kQrzCore);
  ASSERT_TRUE(core.start());
  const struct {
    int signal;
    int video;
    int audio;
    const char* file;
  } cases[] = {{SIGINT, kVideoFormatVP6, kAudioFormatMp3, "e2e.flv"},
               {SIGTERM, kVideoFormatH264, kAudioFormatAac, "e2e.f4v"},
               {SIGHUP, kVideoFormatVP6, kAudioFormatMp3, "e2e.flv"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(sigabbrev_np(c.signal));
    ConsoleRun run;
    run.WriteRecordingProfile(c.video, c.audio, ServerUrl(core.port()), c.file);
    ASSERT_TRUE(run.Start({"/p", run.Profile().string()}));
    const fs::path file = run.Videos() / c.file;
    ASSERT_TRUE(WaitForMedia(file, 2, [&run] { return run.Running(); })) << run.Output();
    EXPECT_EQ(run.Signal(c.signal), 0) << run.Output();
    EXPECT_NE(run.Send("/s").find(kNoSession), std::string::npos) << "its line is gone";
    EXPECT_TRUE(fs::exists(run.StartupProfile())) << "the profile is saved as after a stop on request";
    ExpectClosedRecording(file);
  }
}

// Ctrl+C pressed again while the session stops ends the program at once, as Ctrl+C does.
TEST(ConsoleStopEndToEndTest, ASecondSignalDuringTheStopEndsTheProcessAtOnce) {
  RtmpServerPeer core(RtmpServerPeer::Kind::kQrzCore);
  ASSERT_TRUE(core.start());
  ConsoleRun run;
  run.WriteVp6Mp3Profile(ServerUrl(core.port()), "");
  ASSERT_TRUE(run.Start({"/p", run.Profile().string()}));
  ASSERT_TRUE(WaitForMedia(run.Videos() / "e2e.flv", 1, [&run] { return run.Running(); })) << run.Output();
  kill(run.Pid(), SIGINT);
  // A second signal sent while the first is still pending would merge with it.
  const std::string status = "/proc/" + std::to_string(run.Pid()) + "/status";
  const auto pending = [&status] {
    std::ifstream in(status);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("ShdPnd:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) & (1ull << (SIGINT - 1))) != 0;
    return false;
  };
  for (int i = 0; i < 1000 && pending(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(run.Signal(SIGINT), 128 + SIGINT) << run.Output();
}

// The pid of the process that runs the program file, or 0.
pid_t FindProcessOf(const fs::path& program) {
  DIR* proc = opendir("/proc");
  pid_t found = 0;
  for (dirent* entry; proc != nullptr && found == 0 && (entry = readdir(proc)) != nullptr;) {
    std::error_code error;
    const fs::path exe = fs::read_symlink(fs::path("/proc") / entry->d_name / "exe", error);
    if (!error && exe == program) found = pid_t(std::atoi(entry->d_name));
  }
  if (proc != nullptr) closedir(proc);
  return found;
}

bool WaitUntilGone(pid_t pid, int timeoutMs) {
  for (int i = 0; i < timeoutMs / 50; ++i) {
    if (kill(pid, 0) != 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// A session the OS-launch starter started runs without a terminal, in a session of its own; a
// service manager stops it with SIGTERM and gives it 10 s before it kills it.
TEST(ConsoleStopEndToEndTest, AServiceStopOfAnOsLaunchSessionRunsTheStopSequence) {
  RtmpServerPeer core(RtmpServerPeer::Kind::kQrzCore);
  ASSERT_TRUE(core.start());
  ConsoleRun run;
  run.WriteVp6Mp3Profile(ServerUrl(core.port()), "");
  // The starter starts only the console beside it.
  const fs::path program = run.Folder() / "prog";
  fs::create_directories(program);
  fs::copy_file(LUMIVEX_CONSOLE, program / "Lumivex_console");
  fs::copy_file(LAUNCHER_PROBE, program / "LauncherProbe");
  const fs::path list = run.Common() / "Quenmark" / "Lumivex 3.1" / "OsLaunch.dat";
  fs::create_directories(list.parent_path());
  OsLaunchList entries(Utf8ToUtf16(list.string()));
  ASSERT_TRUE(entries.AddEntry(Utf8ToUtf16(ServerUrl(core.port()) + "+e2e"),
                               Utf8ToUtf16("\"" + (program / "Lumivex_console").string() + "\" /p \"" +
                                           run.Profile().string() + "\"")));
  const std::string environment = "HOME='" + run.Home().string() + "' XDG_CONFIG_HOME='" + run.Config().string() +
                                  "' LV_COMMON_APPDATA='" + run.Common().string() + "' ";
  // Its output in a file: the session keeps the starter's output open after the starter ends.
  ASSERT_EQ(std::system(("cd '" + run.Folder().string() + "' && " + environment + "'" +
                         (program / "LauncherProbe").string() + "' 0 > '" + run.Folder().string() +
                         "/started.txt' 2>&1")
                            .c_str()),
            0);
  pid_t session = 0;
  for (int i = 0; i < 200 && session == 0; ++i) {
    session = FindProcessOf(program / "Lumivex_console");
    if (session == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_NE(session, 0) << lvtest::ReadWholeFile(run.Folder() / "started.txt");
  const fs::path file = run.Videos() / "e2e.flv";
  ASSERT_TRUE(WaitForMedia(file, 2, [session] { return kill(session, 0) == 0; }))
      << lvtest::ReadWholeFile(run.Folder() / "started.txt");
  kill(session, SIGTERM);
  const bool ended = WaitUntilGone(session, 10000);
  if (!ended) kill(session, SIGKILL);
  ASSERT_TRUE(ended) << "within the 10 s a service manager gives";
  EXPECT_NE(run.Send("/s").find(kNoSession), std::string::npos) << "its line is gone";
  EXPECT_TRUE(fs::exists(run.StartupProfile()));
  ExpectClosedRecording(file);
}

// A session killed outright stops nothing: its FLV file still has its onMetaData (of the start)
// and no other stream, its F4V file reads and decodes up to its last run, and the next "/s"
// drops the line it left.
TEST(ConsoleStopEndToEndTest, AKilledSessionLeavesReadableRecordingsAndNoListedSession) {
  RtmpServerPeer core(RtmpServerPeer::Kind::kQrzCore);
  ASSERT_TRUE(core.start());
  for (const char* name : {"e2e.flv", "e2e.f4v"}) {
    SCOPED_TRACE(name);
    ConsoleRun run;
    const bool flv = fs::path(name).extension() == ".flv";
    run.WriteRecordingProfile(flv ? kVideoFormatVP6 : kVideoFormatH264, flv ? kAudioFormatMp3 : kAudioFormatAac,
                              ServerUrl(core.port()), name);
    ASSERT_TRUE(run.Start({"/p", run.Profile().string()}));
    const fs::path file = run.Videos() / name;
    ASSERT_TRUE(WaitForMedia(file, 5, [&run] { return run.Running(); })) << run.Output();
    const std::string id = ServerUrl(core.port()) + "+e2e";
    ASSERT_NE(run.Send("/s").find(id), std::string::npos) << "registered";
    EXPECT_EQ(run.Signal(SIGKILL), 128 + SIGKILL);

    EXPECT_EQ(StreamKinds(file), kAudioAndVideo);
    EXPECT_EQ(DecodeErrors(file), "");
    const TrackTimes times = PacketTimes(file);
    EXPECT_GE(times.videoEnd - times.videoFirst, 4) << "all but the last moments";
    if (flv) {
      EXPECT_EQ(publishtest::CommandOutput("ffprobe -v error -show_entries format_tags=lvqeversion -of csv=p=0 '" +
                                           file.string() + "'"),
                "3.1.0.8703\n")
          << "the onMetaData of the start";
    }
    int exitCode = -1;
    EXPECT_NE(run.Send("/s '" + id + "'", &exitCode).find("LVQE with provided Unique Identifier not running."),
              std::string::npos);
    EXPECT_EQ(exitCode, 1);
    EXPECT_NE(run.Send("/s").find(kNoSession), std::string::npos);
  }
}

// The stop's last frames reach the files: the capture chains deliver what they captured up to
// one common stop time, the AAC and the MP3 encoder are drained (libavcodec logs frames it had to
// drop, and that log goes to the session log, never the console), and the audio track is as
// long as the video track within one audio frame. Above it, the multiplexer's tail may keep one
// more: it ends the audio with the first packet that starts at or after the video's end. Track
// lengths, not ends: an F4V file presents its H.264 frames one frame after their decoding time.
// Media time only, so it holds on a loaded machine.
TEST(ConsoleStopEndToEndTest, AudioTracksEndWithTheVideo) {
  RtmpServerPeer core(RtmpServerPeer::Kind::kQrzCore);
  ASSERT_TRUE(core.start());
  const struct {
    int video;
    int audio;
    const char* file;
    int frameSamples;
    const char* codec;
  } codecs[] = {{kVideoFormatH264, kAudioFormatAac, "e2e.f4v", 1024, "aac"},
                {kVideoFormatVP6, kAudioFormatMp3, "e2e.flv", 1152, "mp3"}};
  for (const bool request : {true, false}) {
    for (const auto& c : codecs) {
      const std::string name = std::string(c.codec) + (request ? "_stop_request" : "_sigint");
      SCOPED_TRACE(name);
      ConsoleRun run;
      run.WriteRecordingProfile(c.video, c.audio, ServerUrl(core.port()), c.file);
      ASSERT_TRUE(run.Start({"/p", run.Profile().string()}));
      const fs::path file = run.Videos() / c.file;
      ASSERT_TRUE(WaitForMedia(file, 10, [&run] { return run.Running(); })) << run.Output();
      const int exitCode = request ? run.StopFromAnotherProcess(ServerUrl(core.port()) + "+e2e") : run.Signal(SIGINT);
      EXPECT_EQ(exitCode, 0) << run.Output();
      const TrackTimes times = PacketTimes(file);
      const double longer = (times.audioEnd - times.audioFirst) - (times.videoEnd - times.videoFirst);
      RecordProperty(name + "_audio_minus_video_ms", int(std::lround(longer * 1000)));
      const double frame = c.frameSamples / 44100.0;
      const std::string trace = "video " + std::to_string(times.videoFirst) + " to " +
                                std::to_string(times.videoEnd) + " s, audio " + std::to_string(times.audioFirst) +
                                " to " + std::to_string(times.audioEnd) + " s";
      EXPECT_GT(longer, -frame) << trace;
      EXPECT_LT(longer, 2 * frame) << trace;
      EXPECT_EQ(run.Output().find("libavcodec"), std::string::npos) << run.Output();
      EXPECT_EQ(run.SessionLog().find("left in the queue"), std::string::npos) << run.SessionLog();
    }
  }
}

// Two streams on a primary and a backup QRZCore: the stop unpublishes four streams, each
// answered at once, so the process ends soon after the request (it took 15 s when every
// unpublish waited out its time limit).
// Realtime: the stop within 2 s of wall time; run few at a time, the stop sequence gets the CPU it needs.
TEST(ConsoleStopEndToEndTest, AStopOfTwoStreamsOnTwoServersIsQuick) {
  RtmpServerPeer primary(RtmpServerPeer::Kind::kQrzCore);
  RtmpServerPeer backup(RtmpServerPeer::Kind::kQrzCore);
  ASSERT_TRUE(primary.start());
  ASSERT_TRUE(backup.start());
  ConsoleRun run;
  run.WriteProfile([&](ConsoleSettings& s) {
    s.videoFormat = kVideoFormatVP6;
    s.outputStreams = {{300, 320, 240}, {150, 160, 120}};
    s.frameRate = 15;
    s.audioFormat = kAudioFormatMp3;
    s.primaryUrl = Utf8ToUtf16(ServerUrl(primary.port()));
    s.backupUrl = Utf8ToUtf16(ServerUrl(backup.port()));
    s.streamName = u"live%i";
    s.fileEnabled = false;
  });
  ASSERT_TRUE(run.Start({"/p", run.Profile().string()}));
  for (const RtmpServerPeer* server : {&primary, &backup})
    for (const char* name : {"live1", "live2"})
      ASSERT_NE(consoletest::Probe(consoletest::Live(*server, name), [&run] { return run.Running(); })
                    .find("codec_name=vp6f"),
                std::string::npos)
          << server->name() << " " << name << "\n" << run.Output();
  const auto requested = std::chrono::steady_clock::now();
  kill(run.Pid(), SIGTERM);
  EXPECT_EQ(run.WaitForExit(), 0) << run.Output();
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - requested);
  RecordProperty("stop_ms", int(took.count()));
  std::printf("two streams on two QRZCore servers stopped in %lld ms\n", static_cast<long long>(took.count()));
  EXPECT_LT(took, std::chrono::seconds(2));
}

}  // namespace
