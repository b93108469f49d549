// The example profiles of docs/profiles run as the README runs them ("/p"), with their server
// addresses moved to the test's own QRZCore (primary) and nginx (backup) on free ports: each
// publishes what it says and records the files it names.
#include <fstream>
#include <sstream>

#include "vendarocmd/tests/ConsoleRun.h"

namespace {

using consoletest::ConsoleRun;
using consoletest::Live;
using consoletest::Probe;
using publishtest::RtmpServerPeer;

// Drives one parameterized test from a table of expectations. Each row's profile is read, its
// server addresses are swapped for those of the two local servers, and the result is saved as the
// run's own profile. The live streams are probed while the session runs; the recordings are read
// only after a second process has stopped it.
struct Example {
  const char* profile;
  // Must not be empty: the first name is also used for the video check and to stop the session.
  std::vector<std::string> streams;
  std::vector<std::string> files;
  const char* video;  // the first stream's codec and size, as ffprobe prints them
  const char* audio;
  bool backup;
};

// A case's name in test listings.
void PrintTo(const Example& example, std::ostream* out) { *out << example.profile; }

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. An empty search text would match forever.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

class ConsoleExampleProfileTest : public ::testing::TestWithParam<Example> {};

TEST_P(ConsoleExampleProfileTest, PublishesAndRecordsWhatItNames) {
  const Example& example = GetParam();
  RtmpServerPeer core(RtmpServerPeer::Kind::kQrzCore);
  RtmpServerPeer nginx(RtmpServerPeer::Kind::kNginx);
  ASSERT_TRUE(core.start());
  ASSERT_TRUE(nginx.start());
  ConsoleRun run;
  std::ostringstream shipped;
  shipped << std::ifstream(std::string(EXAMPLE_PROFILES) + "/" + example.profile).rdbuf();
  // The backup first: the primary's address is a prefix of it.
  std::string text = Replaced(shipped.str(), "rtmp://localhost:1940/live", consoletest::ServerUrl(nginx.port()));
  text = Replaced(text, "rtmp://localhost/live", consoletest::ServerUrl(core.port()));
  // Also catches a profile that could not be opened, as both texts are then empty.
  ASSERT_NE(text, shipped.str()) << "no server address to move";
  // The temporary stream closes at the end of this statement, so the profile is complete on disk
  // before the console starts.
  std::ofstream(run.Profile()) << text;

  ASSERT_TRUE(run.Start({"/p", run.Profile().string()}));
  const auto publishing = [&run] { return run.Running(); };
  for (const std::string& stream : example.streams) {
    const std::string probed = Probe(Live(core, stream), publishing);
    EXPECT_NE(probed.find(example.audio), std::string::npos) << stream << "\n" << probed << run.Output();
  }
  // Only the first stream's size is checked; the loop above checks the audio of each.
  const std::string first = Probe(Live(core, example.streams.front()), publishing);
  EXPECT_NE(first.find(example.video), std::string::npos) << first;
  if (example.backup) {
    const std::string probed = Probe(Live(nginx, example.streams.front()), publishing);
    EXPECT_NE(probed.find(example.video), std::string::npos) << "backup\n" << probed << run.Output();
  }
  ASSERT_EQ(run.StopFromAnotherProcess(consoletest::ServerUrl(core.port()) + "+" + example.streams.front()), 0)
      << run.Output();
  for (const std::string& name : example.files) {
    const std::string file = (run.Videos() / name).string();
    const std::string probed = Probe(file);
    EXPECT_NE(probed.find(example.audio), std::string::npos) << name << "\n" << probed;
    // At this log level ffmpeg prints only errors, so empty output means the file decoded to its
    // end.
    EXPECT_EQ(publishtest::CommandOutput("ffmpeg -v error -i '" + file + "' -f null - 2>&1"), "") << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shipped, ConsoleExampleProfileTest,
    ::testing::Values(
        Example{"vp6-mp3.xml", {"livestream"}, {"vp6-mp3.flv"}, "codec_name=vp6f\nwidth=640\nheight=480\nr_frame_rate=25/1",
                "codec_name=mp3", false},
        Example{"h264-aac-two-sizes.xml", {"live1", "live2"}, {"h264-aac1.f4v", "h264-aac2.f4v"},
                "codec_name=h264\nwidth=640\nheight=480", "codec_name=aac", false},
        Example{"primary-backup.xml", {"livestream"}, {"primary-backup.flv"}, "codec_name=vp6f\nwidth=640\nheight=480",
                "codec_name=mp3", true},
        Example{"auto-adjust.xml", {"adjusted"}, {}, "codec_name=h264\nwidth=640\nheight=480", "codec_name=aac", false}),
    [](const ::testing::TestParamInfo<Example>& info) {
      // Test names may not contain dots or dashes: "vp6-mp3.xml" becomes "vp6_mp3".
      std::string name = info.param.profile;
      name = name.substr(0, name.find('.'));
      for (char& c : name)
        if (c == '-') c = '_';
      return name;
    });

}  // namespace
