#pragma once
// Lumivex_console with the real engine and the built-in test devices, run in folders of its own
// (home, configuration, machine-wide folder) as a process of the test's, and ffprobe on what it
// publishes and records.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/WideString.h"
#include "profile/ProfileCodes.h"
#include "publish/testsupport/PeerProcess.h"
#include "publish/testsupport/RtmpServerPeer.h"
#include "vendarocmd/VendaroCmd.h"
#include "vendarocmd/tests/ConsoleFolder.h"

namespace consoletest {

namespace fs = std::filesystem;

// A console run in folders of its own.
class ConsoleRun {
 public:
  ConsoleRun() : m_folder(publishtest::MakeTempFolder("lv-console-e2e")) {
    for (const fs::path& f : {Home(), Videos(), Config()}) fs::create_directories(f);
  }
  ~ConsoleRun() {
    m_process.stop();
    publishtest::RemoveFolder(m_folder);
  }
  fs::path Folder() const { return m_folder; }
  fs::path Home() const { return fs::path(m_folder) / "home"; }
  fs::path Videos() const { return Home() / "Videos"; }
  fs::path Config() const { return fs::path(m_folder) / "config"; }
  fs::path Common() const { return fs::path(m_folder) / "common"; }
  fs::path Profile() const { return fs::path(m_folder) / "session.xml"; }
  fs::path StartupProfile() const { return Config() / "Quenmark" / "Lumivex 3.1" / "startup.xml"; }
  fs::path RegistryFile() const { return Common() / "Quenmark" / "Lumivex 3.1" / "lvqsessions.dat"; }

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
  // VP6 (320x240, 15 fps) and MP3 as stream "e2e" to the servers (an empty backup: none),
  // recorded to "e2e.flv".
  void WriteVp6Mp3Profile(const std::string& primaryUrl, const std::string& backupUrl) {
    WriteProfile([&](ConsoleSettings& s) {
      s.videoFormat = kVideoFormatVP6;
      s.outputStreams = {{300, 320, 240}};
      s.frameRate = 15;
      s.audioFormat = kAudioFormatMp3;
      s.primaryUrl = Utf8ToUtf16(primaryUrl);
      s.backupUrl = Utf8ToUtf16(backupUrl);
      s.streamName = u"e2e";
      s.fileEnabled = true;
      s.outputPath = u"e2e.flv";
    });
  }
  // The video and audio formats at 320x240, 15 fps and 44.1 kHz as stream "e2e" to the server,
  // recorded to the file in the videos folder (H.264 only to an F4V file).
  void WriteRecordingProfile(int videoFormat, int audioFormat, const std::string& primaryUrl, const std::string& file) {
    WriteProfile([&](ConsoleSettings& s) {
      s.videoFormat = videoFormat;
      s.outputStreams = {{400, 320, 240}};
      s.frameRate = 15;
      s.audioFormat = audioFormat;
      s.sampleRate = 44100;
      s.audioBitrate = 64;
      s.primaryUrl = Utf8ToUtf16(primaryUrl);
      s.streamName = u"e2e";
      s.fileEnabled = true;
      s.outputPath = Utf8ToUtf16(file);
    });
  }
  bool Start(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"env", "HOME=" + Home().string(), "XDG_CONFIG_HOME=" + Config().string(),
                                     "LV_COMMON_APPDATA=" + Common().string(), LUMIVEX_CONSOLE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return m_process.start(argv, m_folder, m_folder + "/console.txt");
  }
  // The session's exit code once the signal has ended it (generously waited for), or -1 when it
  // had ended before (it must not end by itself) or did not end.
  int Signal(int signal) {
    if (!m_process.running()) return -1;
    kill(m_process.pid(), signal);
    return m_process.wait(30000);
  }
  // True when Ctrl+C stopped the running session.
  bool Interrupt() { return Signal(SIGINT) == 0; }
  // The orderly stop: "/s <identifier>" from a second run of the program, which the session
  // reads at its next poll. The session's exit code, or -1 when it did not end.
  int StopFromAnotherProcess(const std::string& identifier) {
    if (!m_process.running()) return -1;
    Send("/s '" + identifier + "'");
    return m_process.wait(60000);
  }
  pid_t Pid() const { return m_process.pid(); }
  bool Running() { return m_process.running(); }
  // Waits (generously) for the session's end by itself; its exit code, or -1.
  int WaitForExit(int timeoutMs = 30000) { return m_process.wait(timeoutMs); }

  // The session's log file ("lvqe_session_*.log" in the run's folder) as 8-bit text.
  std::string SessionLog() const {
    std::string text;
    for (const auto& entry : fs::directory_iterator(m_folder))
      if (entry.path().filename().string().starts_with("lvqe_session_")) text += lvtest::ReadWholeFile(entry.path());
    std::erase(text, '\0');
    return text;
  }
  // What the session printed (its console output, time stamps taken out).
  std::string Output() const { return ConsoleFolder::Unstamped(lvtest::ReadWholeFile(fs::path(m_folder) / "console.txt")); }
  // Waits (generously) until the session has printed the text count times.
  bool WaitForOutput(const std::string& text, int count = 1, int timeoutMs = 60000) const {
    for (int i = 0; i < timeoutMs / 50; ++i) {
      const std::string output = Output();
      int found = 0;
      for (std::size_t at = 0; (at = output.find(text, at)) != std::string::npos; at += text.size()) ++found;
      if (found >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Another run of the program with the session's folders (runAs goes before the program:
  // setpriv and its options, for another user); its output without time stamps, and its exit code.
  std::string Send(const std::string& arguments, int* exitCode = nullptr, const std::string& runAs = "") const {
    const std::string command = "cd '" + m_folder + "' && HOME='" + Home().string() + "' XDG_CONFIG_HOME='" +
                                Config().string() + "' LV_COMMON_APPDATA='" + Common().string() + "' " + runAs +
                                " '" LUMIVEX_CONSOLE "' " + arguments + " 2>&1";
    return ConsoleFolder::Unstamped(ConsoleFolder::Shell(command, exitCode));
  }

 private:
  std::string m_folder;
  publishtest::PeerProcess m_process;
};

// ffprobe's stream lines ("codec_name=..." and the others asked for) of a stream or a file, once
// it answers (the publisher needs a moment to connect). A live stream is asked for only while its
// publisher runs: a console that ended early fails the test at once instead of after minutes.
inline std::string Probe(const std::string& input, const std::function<bool()>& publishing = [] { return true; }) {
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

// The packets' times (seconds) of each stream of a media file: first and end (the last packet's
// time plus its duration); -1 for a stream without packets.
struct TrackTimes {
  double videoFirst = -1, videoEnd = -1, audioFirst = -1, audioEnd = -1;
};
inline TrackTimes PacketTimes(const fs::path& file) {
  const std::string out = publishtest::CommandOutput(
      "ffprobe -v error -show_entries packet=codec_type,pts_time,duration_time -of csv=p=0 '" + file.string() + "' 2>/dev/null");
  TrackTimes times;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const bool video = line.rfind("video,", 0) == 0;
    if (!video && line.rfind("audio,", 0) != 0) continue;
    double pts = 0, duration = 0;
    if (std::sscanf(line.c_str() + 6, "%lf,%lf", &pts, &duration) < 1) continue;
    double& first = video ? times.videoFirst : times.audioFirst;
    double& end = video ? times.videoEnd : times.audioEnd;
    if (first < 0) first = pts;
    end = std::max(end, pts + duration);
  }
  return times;
}
// Waits (generously) until the recording holds the seconds of video, while the session runs.
inline bool WaitForMedia(const fs::path& file, double seconds, const std::function<bool()>& running) {
  for (int i = 0; i < 240 && running(); ++i) {
    const TrackTimes times = PacketTimes(file);
    if (times.videoFirst >= 0 && times.videoEnd - times.videoFirst >= seconds) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return false;
}
// ffprobe's stream kinds of a file, one per line, sorted.
inline std::string StreamKinds(const fs::path& file) {
  return publishtest::CommandOutput("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" + file.string() +
                                    "' | sort");
}
// What ffmpeg says while it decodes the whole file: nothing for a clean file.
inline std::string DecodeErrors(const fs::path& file) {
  return publishtest::CommandOutput("ffmpeg -v error -i '" + file.string() + "' -f null - 2>&1");
}

// A recording of WriteVp6Mp3Profile's session: both streams there, and ffmpeg decodes the whole
// file without an error.
inline void ExpectVp6Mp3File(const fs::path& file) {
  const std::string streams = Probe(file.string());
  EXPECT_NE(streams.find("codec_name=vp6f"), std::string::npos) << file << "\n" << streams;
  EXPECT_NE(streams.find("codec_name=mp3"), std::string::npos) << file << "\n" << streams;
  EXPECT_EQ(DecodeErrors(file), "") << file;
}

inline std::string ServerUrl(int port) { return "rtmp://127.0.0.1:" + std::to_string(port) + "/live"; }
inline std::string Live(const publishtest::RtmpServerPeer& server, const std::string& name) {
  return ServerUrl(server.port()) + "/" + name;
}

}  // namespace consoletest
