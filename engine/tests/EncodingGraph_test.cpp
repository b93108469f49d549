// The encoding graph built by Prepare from the test devices: its filters and connections for each
// codec and output arrangement, the settings its filters receive, and the codes and log lines of
// its failures; the server list and the timecode interval as tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>

#include "engine/EncodingGraph.h"
#include "engine/tests/SourceGraphFixture.h"
#include "media/aacencoder/AacEncoderRegistration.h"
#include "media/filewriters/tests/support/FlvTestTools.h"
#include "media/filters/ICrop.h"
#include "media/framework/IAllocatorConfig.h"

namespace lvtest {
namespace {

using Snapshot = std::set<std::string>;

// The input preview and the audio chain with its meters, as every encoding graph from "Test
// Pattern" (through "YV12" for the previews) and "Test Tone" (MP3) has them.
const Snapshot kVideoFront = {"SOURCE", "Video Tee", "YV12", "Input RGB", "Input Video Renderer",
                              "SOURCE.Capture>Video Tee.Input", "Video Tee.Output1>YV12.Input",
                              "YV12.Output>Input RGB.Input", "Input RGB.Output>Input Video Renderer.Input",
                              "Video Tee.Output2>FPS Controller Resize.Input"};
const Snapshot kAudioFront = {"AUDIO SOURCE",
                              "Audio Filler",
                              "Audio Resampler",
                              "Audio Tee",
                              "Audio Monitor",
                              "Meter Render",
                              "Meter Render Right",
                              "Audio Encoder",
                              "Audio Encoder Tee",
                              "AUDIO SOURCE.Capture>Audio Filler.In",
                              "Audio Filler.Output>Audio Resampler.In",
                              "Audio Resampler.PCM>Audio Tee.Input",
                              "Audio Tee.Output1>Audio Encoder.PCM",
                              "Audio Tee.Output2>Audio Monitor.Input",
                              "Audio Monitor.Channel 0>Meter Render.Input",
                              "Audio Monitor.Channel 1>Meter Render Right.Input",
                              "Audio Encoder.MP3>Audio Encoder Tee.Input"};

Snapshot Join(std::initializer_list<Snapshot> parts) {
  Snapshot all;
  for (const Snapshot& part : parts) all.insert(part.begin(), part.end());
  return all;
}

std::string Print(const Snapshot& snapshot) {
  std::string text;
  for (const std::string& entry : snapshot) text += "\n  " + entry;
  return text;
}

class EncodingGraphTest : public SourceGraphTest {
 protected:
  EncodingGraphTest() {
    EXPECT_EQ(RegisterAacEncoderClass(), S_OK);
    settings.videoinfo.videoCodec = 1;
    settings.videoinfo.outputs = {{500, 640, 480}, {300, 320, 240}, {150, 160, 120}};
    settings.audioCodec = 1;
    settings.audioBitrate = 128;
    settings.saveFileSettings.enabled = false;
    settings.streamingEnabled = false;
  }
  ~EncodingGraphTest() override {
    if (HasFailure())
      for (const RecordedEvent& event : sink.Events())
        std::printf("%s: %s\n", Narrow(event.name).c_str(), Narrow(event.text1).c_str());
  }
  static std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }
  static std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

  const std::string folder = MakeTestFolder("lv_encoding_graph");

  HRESULT Prepare() {
    const BuildResult source = Build();
    EXPECT_EQ(source.hr, S_OK);
    return core->Prepare();
  }

  bool HasFileLine(const std::u16string& text) {
    for (const RecordedEvent& event : EventsNamed(u"FileLog"))
      if (event.text1.find(text) != std::u16string::npos) return true;
    return false;
  }
  std::vector<std::u16string> Reports() {
    std::vector<std::u16string> messages;
    for (const RecordedEvent& event : EventsNamed(u"Error")) messages.push_back(event.text1);
    return messages;
  }
};

TEST_F(EncodingGraphTest, Vp6WithThreeOutputsAndEveryOption) {
  settings.videoinfo.deinterlace = true;
  settings.videoinfo.crop = {true, 10, 10, 331, 250};
  ASSERT_EQ(Prepare(), S_OK);
  const Snapshot topology = Topology();
  // The YV12 of the encoder's chain comes after "Deinterlace"; the graph numbers its name, the
  // preview's "YV12" being there first.
  const Snapshot expected = Join(
      {kVideoFront, kAudioFront,
       {"FPS Controller Resize", "Deinterlace", "YV12 0001", "Crop", "Resize", "FPS Controller Encoder",
        "VP62_PY8 Compressor", "Output Video Renderer", "Mux", "Mux1", "Mux2",
        "FPS Controller Resize.Output>Deinterlace.Input", "Deinterlace.Output>YV12 0001.Input",
        "YV12 0001.Output>Crop.Input", "Crop.Output>Resize.Input", "Resize.Output>FPS Controller Encoder.Input",
        "FPS Controller Encoder.Output>VP62_PY8 Compressor.Input", "VP62_PY8 Compressor.Output1>Mux.FLV4",
        "VP62_PY8 Compressor.Output2>Mux1.FLV4", "VP62_PY8 Compressor.Output3>Mux2.FLV4",
        "VP62_PY8 Compressor.Preview>Output Video Renderer.Input", "Audio Encoder Tee.Output1>Mux.MP3",
        "Audio Encoder Tee.Output2>Mux1.MP3", "Audio Encoder Tee.Output3>Mux2.MP3"}});
  EXPECT_EQ(topology, expected) << Print(topology);

  ComPtr<ryxds::ICrop> crop;
  ASSERT_EQ(Find(u"Crop")->QueryInterface(IID_ICrop, crop.ppv()), S_OK);
  RECT margins{};
  crop->GetCrop(&margins);
  EXPECT_EQ(std::vector<LONG>({margins.left, margins.top, margins.right, margins.bottom}),
            std::vector<LONG>({10, 10, 330, 250}));
}


// What the snapshot lacks of `entries`, and what it has of `absent`.
std::string Differences(const Snapshot& topology, const Snapshot& entries, const Snapshot& absent = {}) {
  std::string text;
  for (const std::string& entry : entries)
    if (!topology.count(entry)) text += "\n  missing " + entry;
  for (const std::string& entry : absent)
    if (topology.count(entry)) text += "\n  unexpected " + entry;
  return text;
}

TEST_F(EncodingGraphTest, H264WithThreeOutputs) {
  settings.videoinfo.videoCodec = 2;
  settings.videoinfo.advanced.h264.profile = 2;
  settings.videoinfo.advanced.h264.level = 3.1f;
  settings.videoinfo.advanced.h264.keyFrame = 1;
  ASSERT_EQ(Prepare(), S_OK);
  EXPECT_EQ(Differences(Topology(),
                        {"FPS Controller Resize.Output>Resize.Input", "Resize.Output>FPS Controller Encoder.Input",
                         "FPS Controller Encoder.Output>H264 Compressor.Input", "H264 Compressor.Output1>Mux.FLV7",
                         "H264 Compressor.Output2>Mux1.FLV7", "H264 Compressor.Output3>Mux2.FLV7",
                         "H264 Compressor.Preview>Output Video Renderer.Input"},
                        {"Deinterlace", "Crop", "YV12 0001", "VP62_PY8 Compressor", "Mux3"}),
            "");
}

TEST_F(EncodingGraphTest, AudioOnlyHasOneMultiplexerWithAutoGrowingAllocators) {
  settings.videoEnabled = false;
  ASSERT_EQ(Prepare(), S_OK);
  const Snapshot topology = Topology();
  EXPECT_EQ(topology, Join({kAudioFront, {"Mux", "Audio Encoder Tee.Output1>Mux.MP3"}})) << Print(topology);
  for (const char16_t* pin : {u"video", u"audio"}) {
    ComPtr<IPin> input;
    ASSERT_EQ(Find(u"Mux")->FindPin(pin, &input.p()), S_OK);
    ComPtr<RyxFlvSDK::IAllocatorConfig> allocator;
    ASSERT_EQ(input->QueryInterface(uuidof<RyxFlvSDK::IAllocatorConfig>(), allocator.ppv()), S_OK);
    BOOL grow = FALSE;
    allocator->GetGrowOnDemand(&grow);
    EXPECT_TRUE(grow);
  }
}

TEST_F(EncodingGraphTest, VideoOnlyHasNoAudioChain) {
  settings.audioEnabled = false;
  ASSERT_EQ(Prepare(), S_OK);
  const Snapshot topology = Topology();
  EXPECT_EQ(Differences(topology, {"VP62_PY8 Compressor.Output1>Mux.FLV4", "VP62_PY8 Compressor.Output3>Mux2.FLV4"},
                        {"AUDIO SOURCE", "Audio Encoder", "Audio Encoder Tee", "Audio Tee"}),
            "");
}

TEST_F(EncodingGraphTest, EachAudioEncoderFeedsEveryMultiplexer) {
  struct Case {
    WORD codec;
    WORD sampleRate;
    WORD channels;
    WORD kbps;
    const char* encoderPin;  // the encoder's output into the tee
  };
  const Case cases[] = {{3, 44100, 2, 128, "Output"}, {1, 44100, 2, 128, "MP3"}, {2, 22050, 1, 32, "Nellymoser"}};
  for (const Case& c : cases) {
    settings.audioCodec = c.codec;
    settings.sampleRate = c.sampleRate;
    settings.channels = c.channels;
    settings.audioBitrate = c.kbps;
    ASSERT_EQ(Prepare(), S_OK) << c.encoderPin << Print(Topology());
    const std::string from = std::string("Audio Encoder.") + c.encoderPin + ">Audio Encoder Tee.Input";
    const Snapshot topology = Topology();
    EXPECT_TRUE(topology.count(from)) << c.encoderPin << Print(topology);
    for (const char* mux : {"Mux", "Mux1", "Mux2"}) {
      int connections = 0;
      for (const std::string& entry : topology)
        connections += entry.rfind("Audio Encoder Tee.Output", 0) == 0 && entry.find(std::string(">") + mux + ".") != std::string::npos;
      EXPECT_EQ(connections, 1) << c.encoderPin << " " << mux;
    }
  }
}

TEST_F(EncodingGraphTest, FailuresEndTheBuildWithTheirCodes) {
  struct Case {
    const char* what;
    std::function<void(CaptureSettings&)> change;
    HRESULT result;
    std::u16string fileLine;  // empty: none checked
    Snapshot present;
    Snapshot absent;
  };
  const Case cases[] = {
      {"video codec 0", [](CaptureSettings& s) { s.videoinfo.videoCodec = 0; }, -101, u"",
       {"FPS Controller Encoder", "Resize.Output>FPS Controller Encoder.Input"},
       {"VP62_PY8 Compressor", "H264 Compressor", "Output Video Renderer"}},
      {"audio code 5", [](CaptureSettings& s) { s.audioCodec = 5; }, -107,
       u"Failed with error 80004003:m_pGraphBuilder->AddFilter(pFilterAudioEncoder, L\"Audio Encoder\")",
       {},
       {"Audio Encoder", "Mux"}},
      {"MP3 without the wanted bit rate", [](CaptureSettings& s) { s.audioBitrate = 7; }, -107,
       u"Failed with error 80004005:AudioBitRate(m_pCaptureGraphBuilder)", {"Audio Encoder", "Audio Tee"},
       {"Audio Encoder Tee"}},
      {"HE-AAC", [](CaptureSettings& s) { s.audioCodec = 4; }, -131, u"ChangeAACSettings(m_pCaptureGraphBuilder)",
       {"Audio Encoder"},
       {"Audio Encoder Tee"}},
      {"an archive name missing", [this](CaptureSettings& s) {
         s.saveFileSettings.enabled = true;
         s.saveFileSettings.files = {Wide(folder + "/a.flv")};
       },
       -112, u"No archive file name for output 1.", {}, {}},
  };
  const CaptureSettings base = settings;
  for (const Case& c : cases) {
    sink.Clear();
    settings = base;
    c.change(settings);
    EXPECT_EQ(Prepare(), c.result) << c.what;
    const Snapshot topology = Topology();
    EXPECT_EQ(Differences(topology, c.present, c.absent), "") << c.what;
    if (!c.fileLine.empty()) {
      EXPECT_TRUE(HasFileLine(c.fileLine)) << c.what;
    }
    EXPECT_EQ(EventsNamed(u"Error").size(), 1u) << c.what;
  }
}

// Devices other than a DV pair: the source graph's capture filters stay, what follows them goes.
TEST_F(EncodingGraphTest, TheSourceGraphsDevicesAreKept) {
  ASSERT_EQ(Build().hr, S_OK);
  const ComPtr<IBaseFilter> video = Find(u"SOURCE"), audio = Find(u"AUDIO SOURCE");
  const ComPtr<IBaseFilter> meter = Find(u"Audio Monitor");
  ASSERT_EQ(core->Prepare(), S_OK);
  EXPECT_EQ(Find(u"SOURCE").get(), video.get());
  EXPECT_EQ(Find(u"AUDIO SOURCE").get(), audio.get());
  EXPECT_NE(Find(u"Audio Monitor").get(), meter.get());
  // A second Prepare removes the first encoding graph behind the sources and builds it again.
  const Snapshot first = Topology();
  ASSERT_EQ(core->Prepare(), S_OK);
  EXPECT_EQ(Topology(), first);
}

TEST_F(EncodingGraphTest, ElevenOutputsAreRefusedBeforeAnyFilterIsAdded) {
  ASSERT_EQ(Build().hr, S_OK);
  const Snapshot sourceGraph = Topology();
  settings.videoinfo.outputs.assign(11, {100, 160, 120});
  core->SetSettings(settings);
  EXPECT_EQ(core->Prepare(), -111);
  EXPECT_EQ(Topology(), sourceGraph);
  ASSERT_EQ(EventsNamed(u"Error").size(), 1u);
  EXPECT_EQ(EventsNamed(u"Error")[0].text1, u"Invalid or disallowed resize settings.");
}

TEST(TimecodeFrameInterval, FramesAtTheFrameRateIn100ns) {
  EXPECT_EQ(VDCore::TimecodeFrameInterval(15, 29.97), 5005005);
  EXPECT_EQ(VDCore::TimecodeFrameInterval(255, 30), 85000000);  // beyond 32 bits before the division
  EXPECT_EQ(VDCore::TimecodeFrameInterval(1, 25), 400000);
}

// The server list as the output manager gets it.
TEST(ServerList, StreamEntriesPerOutput) {
  CaptureSettings config;
  config.videoEnabled = true;
  config.videoinfo.videoCodec = 1;
  config.videoinfo.advanced.vp6.keyFrame = 4;
  config.videoinfo.outputs = {{700, 640, 480}, {300, 320, 240}};
  config.audioEnabled = true;
  config.audioBitrate = 64;
  config.servers = {{u"rtmp://127.0.0.1/live", u"Primary", u"user", {u"a", u"b?mode=1", u"c"}}};
  std::vector<std::u16string> lines;
  const auto log = [&lines](const std::u16string& line) { lines.push_back(line); };

  std::vector<publish::ServerEntry> servers = VDCore::MakeServerList(config, {7, 8}, log);
  ASSERT_EQ(servers.size(), 1u);
  EXPECT_EQ(servers[0].url, "rtmp://127.0.0.1/live");
  EXPECT_EQ(servers[0].role, "Primary");
  EXPECT_EQ(servers[0].userInfo, "user");
  ASSERT_EQ(servers[0].streams.size(), 2u);
  EXPECT_EQ(servers[0].streams[0].name, "a");
  EXPECT_EQ(servers[0].streams[0].channel, 7);
  EXPECT_EQ(servers[0].streams[0].keyframeFrequency, 5);
  EXPECT_EQ(servers[0].streams[0].totalDatarate, 764);
  EXPECT_EQ(servers[0].streams[1].name, "b?mode=1");
  EXPECT_EQ(servers[0].streams[1].channel, 8);
  EXPECT_EQ(servers[0].streams[1].totalDatarate, 364);
  EXPECT_EQ(lines, std::vector<std::u16string>{u"Stream name c of rtmp://127.0.0.1/live has no output; it is not published."});

  // An output without a channel publishes nothing either; H.264 takes its own key-frame index.
  config.videoinfo.videoCodec = 2;
  config.videoinfo.advanced.h264.keyFrame = 1;
  lines.clear();
  servers = VDCore::MakeServerList(config, {0, 8}, log);
  ASSERT_EQ(servers[0].streams.size(), 1u);
  EXPECT_EQ(servers[0].streams[0].name, "b?mode=1");
  EXPECT_EQ(servers[0].streams[0].keyframeFrequency, 2);
  EXPECT_EQ(lines.size(), 2u);

  // Audio only: one output, no key frames, the audio rate alone.
  config.videoEnabled = false;
  servers = VDCore::MakeServerList(config, {9}, log);
  ASSERT_EQ(servers[0].streams.size(), 1u);
  EXPECT_EQ(servers[0].streams[0].keyframeFrequency, 0);
  EXPECT_EQ(servers[0].streams[0].totalDatarate, 64);
  DWORD total = 1;
  EXPECT_EQ(VDCore::GetStreamTotalBitrate(config, 1, &total), E_FAIL);
  EXPECT_EQ(total, 0u);
}

}  // namespace
}  // namespace lvtest
