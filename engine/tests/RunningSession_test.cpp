// Running sessions built by the engine itself, from "Test Pattern" and "Test Tone" through the real
// encoders to local servers: the restart after a multiplexer overflow plays again from nginx and
// QRZCore, the statistics come near their targets, and auto-adjust brings the real bit rate down
// to a slow link and back at the stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/tests/SourceGraphFixture.h"
#include "media/aacencoder/AacEncoderRegistration.h"
#include "media/encoders/IH264Compressor.h"
#include "media/filewriters/tests/support/FlvTestTools.h"
#include "engine/TextConversion.h"
#include "publish/testsupport/RecordingProbe.h"
#include "publish/testsupport/RtmpServerPeer.h"
#include "publish/testsupport/ThrottlingProxy.h"
#include "publish/testsupport/WaitUntil.h"

namespace lvtest {
namespace {

using publishtest::RtmpServerPeer;

constexpr LONG EC_MUX_QUEUE_FULL = 0x8001;

std::string Url(int port) { return "rtmp://127.0.0.1:" + std::to_string(port) + "/live"; }

// The codec names ffprobe finds in a file or a live stream, one a line; empty when nothing reads.
std::string Codecs(const std::string& input) {
  std::string codecs;
  RunCommand("timeout 30 ffprobe -v error -rw_timeout 15000000 -show_entries stream=codec_name -of csv=p=0 '" + input +
                 "'",
             &codecs);
  return codecs;
}

class RunningSessionTest : public SourceGraphTest {
 protected:
  RunningSessionTest() : folder(MakeTestFolder("lv_running_session")) {
    EXPECT_EQ(RegisterAacEncoderClass(), S_OK);
    settings.previewEnabled = false;
    settings.videoinfo.videoCodec = 2;
    settings.videoinfo.advanced.h264.profile = 2;
    settings.videoinfo.advanced.h264.level = 3.0f;
    settings.videoinfo.advanced.h264.keyFrame = 1;
    settings.videoinfo.advanced.vp6.keyFrame = 1;
    settings.audioCodec = 3;
    settings.audioBitrate = 128;
    settings.saveFileSettings.enabled = false;
    settings.streamingEnabled = false;
  }
  ~RunningSessionTest() override {
    if (HasFailure())
      for (const RecordedEvent& event : sink.Events())
        std::printf("%s: %s %s\n", ToNarrowString(event.name).c_str(), ToNarrowString(event.text1).c_str(),
                    ToNarrowString(event.text2).c_str());
    std::filesystem::remove_all(folder);
  }

  void Publish(const std::string& url, const std::u16string& role) {
    if (!settings.streamingEnabled) settings.servers.clear();
    settings.streamingEnabled = true;
    settings.servers.push_back({ToWideString(url), role, u"", {u"show"}});
  }
  void Archive(const std::vector<std::string>& names) {
    settings.saveFileSettings.enabled = true;
    settings.saveFileSettings.files.clear();
    for (const std::string& name : names) settings.saveFileSettings.files.push_back(ToWideString(folder + "/" + name));
  }
  // Prepare and Start, and the wait for the graph to run.
  void StartSession() {
    ASSERT_EQ(Build().hr, S_OK);
    ASSERT_EQ(core->Prepare(), S_OK);
    ASSERT_EQ(core->Start(), S_OK);
    ASSERT_TRUE(publishtest::WaitUntil([&] { return Count(u"Graph.Run.Success") > 0; }, 30000));
  }
  // An event of the graph as its filters raise them.
  HRESULT Raise(LONG code) {
    IGraphBuilder* graph = nullptr;
    HRESULT hr = control->GetGraphBuilder(&graph);
    if (FAILED(hr)) return hr;
    ComPtr<IMediaEventSink> events;
    hr = graph->QueryInterface(&events.p());
    return FAILED(hr) ? hr : events->Notify(code, 0, 0);
  }
  EncodingStatistics Statistics() {
    EncodingStatistics statistics;
    EXPECT_EQ(control->GetStatistics(&statistics), S_OK);
    return statistics;
  }
  int Count(const std::u16string& name) { return static_cast<int>(EventsNamed(name).size()); }
  // Log lines of the name that hold the text.
  int Lines(const std::u16string& name, const std::u16string& text) {
    int count = 0;
    for (const RecordedEvent& event : EventsNamed(name)) count += event.text1.find(text) != std::u16string::npos;
    return count;
  }
  // The numbers that follow the text in display lines, in order.
  std::vector<int> Numbers(const std::u16string& text) {
    std::vector<int> numbers;
    for (const RecordedEvent& event : EventsNamed(u"DisplayLog")) {
      const size_t at = event.text1.find(text);
      if (at != std::u16string::npos) numbers.push_back(std::stoi(ToNarrowString(event.text1.substr(at + text.size()))));
    }
    return numbers;
  }

  const std::string folder;
};

// Realtime: live play from both servers after the restart; waits are for events, files are checked after the stop.
TEST_F(RunningSessionTest, ARestartArchivesAnewAndPlaysAgainFromNginxAndQRZCore) {
  RtmpServerPeer nginx(RtmpServerPeer::Kind::kNginx), qrzcore(RtmpServerPeer::Kind::kQrzCore);
  ASSERT_TRUE(nginx.start());
  ASSERT_TRUE(qrzcore.start());
  settings.videoinfo.frameRate = 15;
  settings.videoinfo.outputs = {{400, 320, 240}, {200, 160, 120}};
  settings.videoinfo.autoAdjust = {.enabled = true, .maxBuffer = 3, .dropFrames = true, .degradeQuality = true,
                                   .minVideoBitrate = 100, .preserveQuality = true};
  Publish(Url(nginx.port()), u"Primary");
  Publish(Url(qrzcore.port()), u"Backup");
  Archive({"one.f4v", "two.f4v"});
  StartSession();
  // Something of both kinds to move aside; the first audio may take seconds under load.
  ASSERT_TRUE(publishtest::WaitUntil([&] { return Lines(u"DisplayLog", u"Audio Encoding Started") > 0; }, 30000));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  // The window reads the statistics on its own thread all the while.
  std::jthread reader([&](std::stop_token stop) {
    while (!stop.stop_requested()) {
      Statistics();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  ASSERT_EQ(Raise(EC_MUX_QUEUE_FULL), S_OK);
  // The worker starts again last of all.
  ASSERT_TRUE(publishtest::WaitUntil([&] { return Lines(u"FileLog", u"AutoAdjust feature is enabled") == 2; }, 30000));
  EXPECT_EQ(Lines(u"DisplayLog", u"Unexpected error encountered in encoding process."), 1);
  // Each server plays what the session publishes after the restart.
  for (const RtmpServerPeer* server : {&nginx, &qrzcore}) {
    const std::string codecs = Codecs(Url(server->port()) + "/show");
    EXPECT_NE(codecs.find("h264"), std::string::npos) << server->name() << "\n" << server->log();
    EXPECT_NE(codecs.find("aac"), std::string::npos) << server->name() << "\n" << server->log();
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(core->Stop(), S_OK);
  reader.request_stop();
  reader.join();
  EXPECT_TRUE(EventsNamed(u"Error").empty());
  EXPECT_EQ(Count(u"Graph.Run.Failed"), 0);
  // The recordings before the restart moved aside, the new ones under the names read and decode.
  for (const char* name : {"one.0.f4v", "two.0.f4v", "one.f4v", "two.f4v"}) {
    const std::string file = folder + "/" + name;
    publishtest::WaitUntilWritten(file);
    EXPECT_EQ(Codecs(file), "h264\naac\n") << name;
    std::string output;
    EXPECT_TRUE(publishtest::DecodesCleanly(file, &output)) << name << output;
  }
  EXPECT_FALSE(std::filesystem::exists(folder + "/one.1.f4v"));
}

// The figures the window shows, against what reached each output's archive and against the
// targets of each output, with both video codecs.
// Realtime: figures against the archives in media time, drops counted by the engine, bits per encoded frame.
TEST_F(RunningSessionTest, TheStatisticsComeNearTheTargets) {
  struct Case {
    WORD video, audio;
    const char* extension;
  };
  constexpr double kSourceRate = 30;  // frames a second of "Test Pattern"
  const CaptureSettings base = settings;
  for (const Case c : {Case{1, 1, ".flv"}, Case{2, 3, ".f4v"}}) {
    SCOPED_TRACE(c.video == 1 ? "VP6 and MP3" : "H.264 and AAC");
    RtmpServerPeer nginx(RtmpServerPeer::Kind::kNginx);
    ASSERT_TRUE(nginx.start());
    settings = base;
    settings.videoinfo.videoCodec = c.video;
    settings.audioCodec = c.audio;
    // Within what the test picture needs at each size: more would not be spent.
    settings.videoinfo.outputs = {{200, 320, 240}, {100, 160, 120}};
    Publish(Url(nginx.port()), u"Primary");
    const std::vector<std::string> names = {std::string("big") + c.extension, std::string("small") + c.extension};
    Archive(names);
    StartSession();
    // Until both streams carry five seconds of media, however long a loaded machine takes.
    EncodingStatistics statistics;
    EXPECT_TRUE(publishtest::WaitUntil(
        [&] {
          statistics = Statistics();
          return statistics.streamCount == 2 &&
                 std::min(statistics.average[0].streamTime, statistics.average[1].streamTime) > 5000;
        },
        120000));
    EXPECT_EQ(core->Stop(), S_OK);
    ASSERT_EQ(statistics.streamCount, 2);
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      const int target = static_cast<int>(settings.videoinfo.outputs[i].bitrate);
      const StreamStatistics& average = statistics.average[i];
      const double seconds = average.videoTime / 1000.0;
      const double frames = average.muxFrameRate * seconds;
      // The archive holds the frames and bytes the engine counted up to its figure's media time.
      const std::string file = folder + "/" + names[i];
      publishtest::WaitUntilWritten(file);
      int fileFrames = 0;
      long fileBytes = 0;
      for (const publishtest::VideoPacket& packet : publishtest::FfprobeVideoPackets(file)) {
        if (packet.seconds > seconds + 0.001) break;
        ++fileFrames;
        fileBytes += packet.bytes;
      }
      EXPECT_NEAR(fileFrames, frames, 1.0) << file;
      // The figure is in whole kbit/s, and the file's packets lack the tags' codec bytes.
      const double bytes = average.videoBitrate * seconds * 125.0;
      EXPECT_NEAR(fileBytes, bytes, bytes * 0.02) << file;
      // Every frame the source gave is encoded or counted as dropped, and none is made up.
      EXPECT_NEAR(average.controllerFrameRate, kSourceRate, 0.5);
      EXPECT_LE(average.muxFrameRate, kSourceRate + 0.5);
      EXPECT_GE(frames + average.droppedFrames, kSourceRate * seconds - 1);
      // The rate control spends at least the target's share on each frame it encodes (fewer frames
      // get more each), and over the media time no more than half again the target.
      const double bitsPerFrame = average.videoBitrate * seconds * 1000.0 / frames;
      EXPECT_GT(bitsPerFrame, target * 1000.0 / kSourceRate * 3 / 4);
      EXPECT_LT(average.videoBitrate, target * 3 / 2);
      EXPECT_GT(average.audioBitrate, settings.audioBitrate * 3 / 4);
      EXPECT_LT(average.audioBitrate, settings.audioBitrate * 5 / 4);
      EXPECT_GT(average.streamTime, 5000);
      EXPECT_GT(statistics.current[i].videoBitrate, 0);
    }
    sink.Clear();
  }
}

// Realtime: the link's pace lowers the rate; the figures are the multiplexer's, waited for up to 90 s.
TEST_F(RunningSessionTest, AutoAdjustBringsTheRealBitRateDownToASlowLinkAndBackAtTheStop) {
  RtmpServerPeer nginx(RtmpServerPeer::Kind::kNginx);
  ASSERT_TRUE(nginx.start());
  // 10 KB/s: 80 kbit/s, a third of what the session sends.
  publishtest::ThrottlingProxy proxy(nginx.port(), 10000);
  ASSERT_GT(proxy.port(), 0);
  constexpr int kConfigured = 250;
  settings.videoinfo.outputs = {{kConfigured, 320, 240}};
  settings.audioEnabled = false;
  settings.videoinfo.autoAdjust = {.enabled = true, .maxBuffer = 1, .dropFrames = false, .degradeQuality = true,
                                   .minVideoBitrate = 100, .preserveQuality = true};
  Publish(Url(proxy.port()), u"Primary");
  StartSession();
  // The multiplexer's own figure, once a second: up near the configured rate first, then down
  // once auto-adjust lowered the encoder's.
  std::vector<int> rates;
  int peak = 0;
  const bool fell = publishtest::WaitUntil(
      [&] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        rates.push_back(Statistics().current[0].videoBitrate);
        peak = std::max(peak, rates.back());
        return peak > 180 && rates.back() < 130 && !Numbers(u"Auto Adjust : Video bitrate set to ").empty();
      },
      90000);
  std::string figures;
  for (int rate : rates) figures += std::to_string(rate) + " ";
  EXPECT_TRUE(fell) << figures;
  EXPECT_EQ(core->Stop(), S_OK);
  std::vector<int> set = Numbers(u"Auto Adjust : Video bitrate set to ");
  ASSERT_GE(set.size(), 2u);
  EXPECT_LT(set.front(), kConfigured);
  EXPECT_EQ(set.back(), kConfigured);
  // The encoder is back at the configured rate.
  ComPtr<ryxds::IH264Compressor> encoder;
  const ComPtr<IBaseFilter> filter = Find(u"H264 Compressor");
  ASSERT_TRUE(filter);
  ASSERT_EQ(filter->QueryInterface(&encoder.p()), S_OK);
  LONG kbps = 0;
  EXPECT_EQ(encoder->get_TargetBitRate(0, &kbps), S_OK);
  EXPECT_EQ(kbps, kConfigured);
}

}  // namespace
}  // namespace lvtest
