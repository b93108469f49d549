// Encoding sessions against real servers: Prepare's reports for a server that is not there, for
// stream names a server refuses and for an archive that cannot be made, and the live encoder from
// "Test Pattern" and "Test Tone" published to nginx and QRZCore and archived, read back with
// ffprobe and ffmpeg.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "engine/tests/SourceGraphFixture.h"
#include "media/aacencoder/AacEncoderRegistration.h"
#include "media/filewriters/tests/support/FlvTestTools.h"
#include "publish/testsupport/LoopbackSocket.h"
#include "publish/testsupport/PeerProcess.h"
#include "publish/testsupport/RecordingProbe.h"
#include "publish/testsupport/RtmpServerPeer.h"
#include "publish/testsupport/WaitUntil.h"

namespace lvtest {
namespace {

using publishtest::RtmpServerPeer;

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::string Url(const RtmpServerPeer& server) { return "rtmp://127.0.0.1:" + std::to_string(server.port()) + "/live"; }

// ffprobe's answer for the entries of a file or a stream, one "key=value" per line.
std::string Probe(const std::string& input, const std::string& entries) {
  std::string output;
  RunCommand("timeout 20 ffprobe -v error -rw_timeout 10000000 -show_entries " + entries + " -of default=nw=1 '" +
                 input + "' 2>&1",
             &output);
  return output;
}

class EncodingSessionTest : public SourceGraphTest {
 protected:
  EncodingSessionTest() : folder(MakeTestFolder("lv_encoding_session")) {
    EXPECT_EQ(RegisterAacEncoderClass(), S_OK);
    settings.previewEnabled = false;
    settings.videoinfo.videoCodec = 1;
    settings.videoinfo.frameRate = 15;
    settings.videoinfo.outputs = {{500, 640, 480}, {200, 320, 240}};
    settings.audioCodec = 1;
    settings.audioBitrate = 128;
    settings.saveFileSettings.enabled = false;
    settings.streamingEnabled = false;
  }
  ~EncodingSessionTest() override {
    if (HasFailure())
      for (const RecordedEvent& event : sink.Events())
        std::printf("%s: %s %s\n", Narrow(event.name).c_str(), Narrow(event.text1).c_str(), Narrow(event.text2).c_str());
  }

  void Stream(std::list<ServerSettings> servers) {
    settings.streamingEnabled = true;
    settings.servers = std::move(servers);
  }
  HRESULT Prepare() {
    EXPECT_EQ(Build().hr, S_OK);
    return core->Prepare();
  }
  std::vector<RecordedEvent> Errors() { return EventsNamed(u"Error"); }
  int DisplayLines(const std::u16string& text) {
    int count = 0;
    for (const RecordedEvent& event : EventsNamed(u"DisplayLog"))
      count += event.text1.size() >= text.size() && event.text1.compare(event.text1.size() - text.size(), text.size(), text) == 0;
    return count;
  }
  int Events(const std::u16string& name) { return static_cast<int>(EventsNamed(name).size()); }

  const std::string folder;
  double startDelay = 0;  // of the last session's start line
  double stopDelay = 0;   // the last session's Stop call: media still flows while it stops
  EncodingStatistics statistics;  // the engine's last figures before the last session's stop
};

TEST_F(EncodingSessionTest, AServerThatIsNotListeningIsReportedAndNothingIsServed) {
  RtmpServerPeer gone(RtmpServerPeer::Kind::kNginx);
  ASSERT_TRUE(gone.start());
  const std::string url = Url(gone);
  gone.stop();
  Stream({{Wide(url), u"Primary", u"", {u"show"}}});
  EXPECT_EQ(Prepare(), E_FAIL);
  const std::vector<RecordedEvent> errors = Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text1, u"Problem with Primary Server.");
}

// An archive that cannot be made ends the session before it starts, with the line that names the
// file and the output file error, instead of a session that claims to record and writes nothing.
TEST_F(EncodingSessionTest, AnArchiveThatCannotBeMadeEndsTheSessionBeforeItStarts) {
  std::ofstream(folder + "/plain") << "x";
  const struct {
    const char* what;
    std::string file;
  } cases[] = {
      {"a folder that does not exist", folder + "/missing/lo.flv"},
      {"a file where the folder should be", folder + "/plain/lo.flv"},
      {"a folder no one may write to", "/proc/lo.flv"},
  };
  const CaptureSettings base = settings;
  for (const auto& c : cases) {
    sink.Clear();
    settings = base;
    settings.saveFileSettings.enabled = true;
    settings.saveFileSettings.files = {Wide(folder + "/hi.flv"), Wide(c.file)};
    EXPECT_EQ(Prepare(), -112) << c.what;
    EXPECT_EQ(DisplayLines(u"Error creating file " + Wide(c.file)), 1) << c.what;
    const std::vector<RecordedEvent> errors = Errors();
    ASSERT_EQ(errors.size(), 1u) << c.what;
    EXPECT_EQ(errors[0].text1, u"Problem creating output file.") << c.what;
    core->Stop();
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"plain"}) << c.what << ": the first output's file is not made either";
  }
}

// A second publisher of a name already published is refused: once per server, the names cut
// before "?" and joined, counted "1" or "2".
TEST_F(EncodingSessionTest, RefusedStreamNamesAreReportedOnce) {
  struct Case {
    RtmpServerPeer::Kind kind;
    std::vector<std::u16string> names;
    HRESULT result;  // E_FAIL when no name is published and nothing archived
    std::u16string message;
  };
  const Case cases[] = {
      {RtmpServerPeer::Kind::kNginx, {u"taken?x=1", u"free"}, S_OK, u"Unable to publish taken stream either"},
      {RtmpServerPeer::Kind::kQrzCore, {u"taken?x=1", u"free"}, S_OK, u"Unable to publish taken stream either"},
      {RtmpServerPeer::Kind::kNginx, {u"taken?x=1", u"taken"}, E_FAIL, u"Unable to publish taken, taken streams either"},
  };
  const CaptureSettings base = settings;
  for (const Case& c : cases) {
    RtmpServerPeer server(c.kind);
    ASSERT_TRUE(server.start()) << server.name();
    publishtest::PeerProcess publisher;
    ASSERT_TRUE(publisher.start({"ffmpeg", "-nostdin", "-v", "error", "-re", "-f", "lavfi", "-i",
                                 "testsrc=size=160x120:rate=10", "-c:v", "flv", "-f", "flv", Url(server) + "/taken"},
                                folder, folder + "/publisher.log"));
    ASSERT_TRUE(publishtest::WaitUntil(
        [&] { return Probe(Url(server) + "/taken", "stream=codec_type").find("video") != std::string::npos; }, 30000))
        << server.name() << " never showed the first publisher's stream";

    sink.Clear();
    settings = base;
    Stream({{Wide(Url(server)), u"Primary", u"", c.names}});
    EXPECT_EQ(Prepare(), c.result) << server.name();
    const std::vector<RecordedEvent> errors = Errors();
    ASSERT_EQ(errors.size(), 1u) << server.name();
    EXPECT_EQ(errors[0].text1, u"Problem publishing at Primary Server.") << server.name();
    EXPECT_EQ(errors[0].text2.rfind(c.message, 0), 0u) << server.name() << ": " << Narrow(errors[0].text2);
    core->Stop();
  }
}


// One stream or file as ffprobe must see it.
struct Expected {
  std::string input;
  std::string video;  // codec name; empty: no video
  int width;
  int height;
  std::string audio;  // codec name
};

std::string Mismatches(const Expected& e, const std::string& probe) {
  std::string text;
  const auto need = [&](const std::string& entry) {
    if (probe.find(entry + "\n") == std::string::npos) text += " missing " + entry + ";";
  };
  if (!e.video.empty()) {
    need("codec_name=" + e.video);
    need("width=" + std::to_string(e.width));
    need("height=" + std::to_string(e.height));
  } else if (probe.find("codec_type=video") != std::string::npos) {
    text += " unexpected video;";
  }
  need("codec_name=" + e.audio);
  return text.empty() ? "" : e.input + ":" + text + "\n" + probe;
}

double Duration(const std::string& file) {
  const std::string probe = Probe(file, "format=duration");
  const size_t at = probe.find("duration=");
  return at == std::string::npos ? -1 : std::atof(probe.c_str() + at + 9);
}

class LiveEncoderTest : public EncodingSessionTest {
 protected:
  // Runs one session for the time: Prepare, Start, the live checks while it runs, Stop. The
  // session's length from the graph's start (or from the first line `startLine`) to the stop.
  double RunSession(std::chrono::milliseconds length, const std::vector<Expected>& live = {},
                    const std::u16string& startLine = u"") {
    EXPECT_EQ(Prepare(), S_OK);
    EXPECT_EQ(core->Start(), S_OK);
    EXPECT_TRUE(publishtest::WaitUntil([&] { return Events(u"Graph.Run.Success") > 0; }, 20000));
    const auto running = std::chrono::steady_clock::now();
    if (!startLine.empty()) {
      EXPECT_TRUE(publishtest::WaitUntil([&] { return DisplayLines(startLine) > 0; }, 20000));
    }
    const auto started = std::chrono::steady_clock::now();
    startDelay = std::chrono::duration<double>(started - running).count();
    for (const Expected& e : live) EXPECT_EQ(Mismatches(e, Probe(e.input, "stream=codec_name,codec_type,width,height")), "");
    std::this_thread::sleep_until(started + length);
    const auto stopped = std::chrono::steady_clock::now();
    EXPECT_EQ(control->GetStatistics(&statistics), S_OK);
    EXPECT_EQ(core->Stop(), S_OK);
    stopDelay = std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
    return std::chrono::duration<double>(stopped - started).count();
  }

  // The media time the engine counted before the stop, in seconds: every file holds at least that.
  double CountedSeconds() const {
    const StreamStatistics& counted = statistics.average[0];
    return (settings.videoEnabled ? counted.videoTime : counted.audioTime) / 1000.0;
  }

  // Every file reads with the codecs and sizes, runs at the frame rate, holds the media the engine
  // counted before the stop (less `tolerance` seconds at its start) and no more than the session
  // and its stop took, and decodes. A frame a loaded machine drops is one the engine counts as
  // dropped: up to the engine's last figures, the frames in the file and those dropped make the
  // frame rate over the time the file covers.
  void CheckFiles(const std::vector<Expected>& files, double seconds, double frameRate, double tolerance = 0.5) {
    const double counted = CountedSeconds();
    const int dropped = statistics.average[0].droppedFrames;
    for (const Expected& e : files) {
      publishtest::WaitUntilWritten(e.input);
      EXPECT_EQ(Mismatches(e, Probe(e.input, "stream=codec_name,codec_type,width,height")), "");
      if (!e.video.empty()) {
        const std::vector<publishtest::VideoPacket> packets = publishtest::FfprobeVideoPackets(e.input);
        ASSERT_FALSE(packets.empty()) << e.input;
        const double first = packets.front().seconds, last = packets.back().seconds;
        EXPECT_LE(packets.size(), (last - first) * frameRate + 1.5) << e.input << ": frames from " << first << " to " << last << " s";
        // A server's recording may start later, and with its own first time: `tolerance` allows that.
        const double window = std::min(last, counted - tolerance);
        size_t kept = 0;
        while (kept < packets.size() && packets[kept].seconds <= window + 0.001) ++kept;
        const double span = window - first;
        EXPECT_GE(kept + dropped, span * frameRate + 0.5)
            << e.input << ": " << kept << " frames from " << first << " to " << window << " s, " << dropped << " dropped";
      }
      const double duration = Duration(e.input);
      EXPECT_GE(duration, counted - tolerance) << e.input << ", the engine counted " << counted << " s";
      EXPECT_LE(duration, seconds + stopDelay + tolerance) << e.input << ", the stop took " << stopDelay << " s";
      std::string output;
      EXPECT_TRUE(publishtest::DecodesCleanly(e.input, &output)) << e.input << output;
    }
  }

  void Archive(std::vector<std::string> names) {
    settings.saveFileSettings.enabled = true;
    settings.saveFileSettings.files.clear();
    for (const std::string& name : names) settings.saveFileSettings.files.push_back(Wide(folder + "/" + name));
  }

  void CheckSessionEvents() {
    EXPECT_EQ(Events(u"Graph.Run.Success"), 1);
    EXPECT_EQ(DisplayLines(u"Session Started"), 1);
    if (settings.videoEnabled) {
      EXPECT_EQ(DisplayLines(u"Video Encoding Started "), 1);
    }
    EXPECT_EQ(DisplayLines(u"Audio Encoding Started "), 1);
    EXPECT_EQ(Events(u"Graph.Stop.Success"), 1);
  }

  void CheckArchiveMetadata(const std::string& file) {
    const std::string tags = Probe(file, "format_tags");
    for (const char* entry : {"audiodevice=Test Tone", "presetname=Session Preset", "author=Session Tester"})
      EXPECT_NE(tags.find(entry), std::string::npos) << file << " lacks " << entry << "\n" << tags;
    if (settings.videoEnabled) {
      EXPECT_NE(tags.find("videodevice=Test Pattern"), std::string::npos) << tags;
    }
  }
};

// Realtime: a 10 s session; files against the media time and drops the engine counted, not the clock.
TEST_F(LiveEncoderTest, Vp6AndMp3ToNginxAndQrzCoreAndTwoFlvArchives) {
  RtmpServerPeer nginx(RtmpServerPeer::Kind::kNginx), qrz(RtmpServerPeer::Kind::kQrzCore);
  ASSERT_TRUE(nginx.start());
  ASSERT_TRUE(qrz.start());
  settings.videoinfo.advanced.vp6.keyFrame = 1;
  settings.metadata = {{u"author", u"Session Tester"}};
  settings.presetName = u"Session Preset";
  // nginx keeps one published stream per connection: it gets the first output only.
  Stream({{Wide(Url(nginx)), u"Primary", u"", {u"hi"}},
          {Wide(Url(qrz)), u"Backup", u"", {u"hi", Wide(qrz.recordingPublishName("lo"))}}});
  Archive({"hi.flv", "lo.flv"});
  const double seconds = RunSession(std::chrono::seconds(10), {{Url(nginx) + "/hi", "vp6f", 640, 480, "mp3"},
                                                                 {Url(qrz) + "/hi", "vp6f", 640, 480, "mp3"}});
  CheckSessionEvents();
  CheckFiles({{folder + "/hi.flv", "vp6f", 640, 480, "mp3"},
              {folder + "/lo.flv", "vp6f", 320, 240, "mp3"},
              {nginx.recordingPath("hi"), "vp6f", 640, 480, "mp3"},
              {qrz.recordingPath("lo"), "vp6f", 320, 240, "mp3"}},
             seconds, 15);
  CheckArchiveMetadata(folder + "/hi.flv");
  CheckArchiveMetadata(folder + "/lo.flv");
  if (HasFailure()) std::printf("nginx:\n%s\nQRZCore:\n%s\n", nginx.log().c_str(), qrz.log().c_str());
  ASSERT_FALSE(HasFailure());

  // The next session moves the first one's archives aside.
  const double firstStop = stopDelay, firstCounted = CountedSeconds();
  sink.Clear();
  settings.streamingEnabled = false;
  RunSession(std::chrono::seconds(2));
  for (const char* moved : {"hi.0.flv", "lo.0.flv"})
    EXPECT_EQ(Mismatches({folder + "/" + moved, "vp6f", moved[0] == 'h' ? 640 : 320, moved[0] == 'h' ? 480 : 240, "mp3"},
                         Probe(folder + "/" + moved, "stream=codec_name,codec_type,width,height")),
              "");
  EXPECT_GE(Duration(folder + "/hi.0.flv"), firstCounted - 0.5);
  EXPECT_LE(Duration(folder + "/hi.0.flv"), seconds + firstStop + 0.5);
}

// Realtime: a 10 s session; files against the media time and drops the engine counted, not the clock.
TEST_F(LiveEncoderTest, H264AndAacToNginxAndTwoF4vArchives) {
  RtmpServerPeer nginx(RtmpServerPeer::Kind::kNginx);
  ASSERT_TRUE(nginx.start());
  settings.videoinfo.videoCodec = 2;
  settings.videoinfo.advanced.h264.profile = 2;
  settings.videoinfo.advanced.h264.level = 3.0f;
  settings.videoinfo.advanced.h264.keyFrame = 1;
  settings.audioCodec = 3;
  settings.metadata = {{u"author", u"Session Tester"}};
  settings.presetName = u"Session Preset";
  Stream({{Wide(Url(nginx)), u"Primary", u"", {u"hi"}}});
  Archive({"hi.f4v", "lo.f4v"});
  const double seconds = RunSession(std::chrono::seconds(10), {{Url(nginx) + "/hi", "h264", 640, 480, "aac"}});
  CheckSessionEvents();
  CheckFiles({{folder + "/hi.f4v", "h264", 640, 480, "aac"}, {folder + "/lo.f4v", "h264", 320, 240, "aac"}}, seconds,
             15);
  // nginx's recording lacks the encoder's first half second or so.
  CheckFiles({{nginx.recordingPath("hi"), "h264", 640, 480, "aac"}}, seconds, 15, 1.0);
}

// Realtime: an 8 s session; the archive against the audio time the engine counted, not the clock.
TEST_F(LiveEncoderTest, NellymoserAudioOnlyToAnFlvArchive) {
  settings.videoEnabled = false;
  settings.audioCodec = 2;
  settings.sampleRate = 22050;
  settings.channels = 1;
  settings.audioBitrate = 32;
  settings.metadata = {{u"author", u"Session Tester"}};
  settings.presetName = u"Session Preset";
  Archive({"voice.flv"});
  // Measured from the first audio, which a loaded machine may hold back: the archive holds at
  // least the time after it and at most the time since the graph started.
  const double seconds = RunSession(std::chrono::seconds(8), {}, u"Audio Encoding Started ");
  CheckSessionEvents();
  const double half = startDelay / 2;
  CheckFiles({{folder + "/voice.flv", "", 0, 0, "nellymoser"}}, seconds + half, 0, half + 0.5);
  CheckArchiveMetadata(folder + "/voice.flv");
}

// With streaming off the servers of the settings are left alone: nothing connects to them, nothing
// is reported about them, and the archives are written all the same.
TEST_F(LiveEncoderTest, StreamingDisabledLeavesTheServersAlone) {
  int port = 0;
  const int listener = publishtest::ListenOnLoopback(4, &port);
  ASSERT_GE(listener, 0);
  settings.servers = {{Wide("rtmp://127.0.0.1:" + std::to_string(port) + "/live"), u"Primary", u"", {u"quiet"}}};
  settings.streamingEnabled = false;
  Archive({"quiet.flv", "quiet-small.flv"});
  RunSession(std::chrono::seconds(3));
  pollfd pending{listener, POLLIN, 0};
  EXPECT_EQ(poll(&pending, 1, 0), 0) << "a connection reached the server";
  close(listener);
  EXPECT_TRUE(Errors().empty());
  for (const Expected& e : {Expected{folder + "/quiet.flv", "vp6f", 640, 480, "mp3"},
                            Expected{folder + "/quiet-small.flv", "vp6f", 320, 240, "mp3"}}) {
    publishtest::WaitUntilWritten(e.input);
    EXPECT_EQ(Mismatches(e, Probe(e.input, "stream=codec_name,codec_type,width,height")), "");
  }
}

// One engine, three sessions: each builds, runs and stops cleanly, and each archive moves the
// last one aside.
TEST_F(LiveEncoderTest, OneEngineRunsThreeSessionsInARow) {
  Archive({"take.flv", "take-small.flv"});
  for (int session = 0; session < 3; ++session) {
    sink.Clear();
    RunSession(std::chrono::seconds(2));
    EXPECT_EQ(Events(u"Graph.Stop.Success"), 1) << session;
  }
  for (const char* name : {"take.flv", "take.0.flv", "take.1.flv", "take-small.1.flv"})
    EXPECT_TRUE(std::filesystem::exists(folder + "/" + name)) << name;
}

}  // namespace
}  // namespace lvtest
