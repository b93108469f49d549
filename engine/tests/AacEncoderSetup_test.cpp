// The AAC encoder configuration: the parameters in order through a recording stand-in, the
// AudioSpecificConfig of each format, and the real encoder with two real multiplexers whose
// recordings ffprobe reads and ffmpeg decodes.
#include "engine/AacEncoderSetup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/tests/ToneScript.h"
#include "flvmuxlib/tests/MuxTestKit.h"
#include "media/aacencoder/AacEncoderFilter.h"
#include "media/filewriters/tests/support/FlvTestTools.h"
#include "media/framework/testsupport/CreateTestFilter.h"
#include "media/framework/testsupport/TestGraph.h"

namespace lvtest {
namespace {

using VDCore::AacEncoderSetup;
namespace P = AacEncoderParameter;

// Builds audio-only settings: the video switch keeps its default, so a test that needs several
// outputs turns video on itself. The tables below use codec 3 for AAC and 4 for HE-AAC, and
// channel code 3 for parametric stereo.
CaptureSettings Audio(WORD codec, WORD channels, WORD rate, WORD kbps = 64) {
  CaptureSettings config;
  config.audioEnabled = true;
  config.audioCodec = codec;
  config.channels = channels;
  config.sampleRate = rate;
  config.audioBitrate = kbps;
  return config;
}

// An "Audio Encoder" that records the parameters it is given; it refuses the one at `refuseAt`.
class ParameterRecorder final : public ryxcommon::DS::BaseFilter, public IAacEncoderParameters {
 public:
  ParameterRecorder(IUnknown* outer, LONG* counter) : BaseFilter(outer, counter, GUID_NULL) {}
  LV_DELEGATING_UNKNOWN
  int GetPinCount() override { return 0; }
  ryxcommon::DS::BasePin* GetPin(int) override { return nullptr; }

  HRESULT SetParameter(const GUID* parameter, VARIANT* value) override {
    // A value that is not VT_I4 is stored as -1, which no expected list contains, so a wrong
    // variant type fails the comparison just as a wrong number does.
    calls.push_back({*parameter, value->vt == VT_I4 ? value->lVal : -1});
    // The call is recorded before it is judged, so `refuseAt` counts from 1 and the refused call
    // is part of `calls`. With the default of 0 nothing is refused, because the size is at least 1
    // by now.
    return calls.size() == refuseAt ? E_INVALIDARG : S_OK;
  }
  HRESULT CommitParameters(VARIANT*) override {
    ++commits;
    return S_OK;
  }

  std::vector<std::pair<GUID, LONG>> calls;
  size_t refuseAt = 0;
  int commits = 0;

 protected:
  // Answers for the parameter interface and leaves the rest to the base filter. Without this
  // override a caller that holds the filter only as found in the graph could not reach
  // SetParameter.
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == uuidof<IAacEncoderParameters>()) return GetInterface(static_cast<IAacEncoderParameters*>(this), ppv);
    return BaseFilter::NonDelegatingQueryInterface(riid, ppv);
  }
};

struct ParameterCase {
  const char* what;
  WORD codec, channels;
  LONG sbr, ps;
};

TEST(AacParameters, TheSevenValuesInOrderThenTheCommit) {
  // Spectral band replication follows the codec, while parametric stereo needs both codec 4 and
  // channel code 3. The second row pins this down: code 3 with plain AAC leaves both values at 0.
  const ParameterCase cases[] = {
      {"AAC", 3, 2, 0, 0}, {"AAC, parametric stereo code", 3, 3, 0, 0}, {"HE-AAC", 4, 2, 1, 0},
      {"HE-AAC mono", 4, 1, 1, 0}, {"HE-AAC, parametric stereo", 4, 3, 1, 1}};
  for (const ParameterCase& c : cases) {
    TestGraph graph;
    ComPtr<ParameterRecorder> encoder = CreateTestFilter<ParameterRecorder>(nullptr);
    graph.AddFilter(encoder.get(), u"Audio Encoder");
    graph.AddFilter(CreateMux(), u"Mux");
    const CaptureSettings config = Audio(c.codec, c.channels, 44100, 48);
    EXPECT_EQ(AacEncoderSetup(&graph, config).ChangeAACSettings(), S_OK) << c.what;
    // Only two of the seven values vary between the cases. The last is the index for the 48 kbit/s
    // passed above, which BitRateIndexes also expects to be 12.
    const std::vector<std::pair<GUID, LONG>> expected = {
        {P::kFirst, 0}, {P::kSecond, 0}, {P::kThird, 1}, {P::kFourth, 0}, {P::kSpectralBandReplication, c.sbr},
        {P::kParametricStereo, c.ps}, {P::kBitrateIndex, 12}};
    // Comparing whole vectors checks number, order and values together, so an extra, missing or
    // swapped call fails as well.
    EXPECT_EQ(encoder->calls, expected) << c.what;
    EXPECT_EQ(encoder->commits, 1) << c.what;
  }
}

TEST(AacParameters, ARefusedParameterStopsBeforeTheCommit) {
  TestGraph graph;
  ComPtr<ParameterRecorder> encoder = CreateTestFilter<ParameterRecorder>(nullptr);
  // The fifth parameter is the spectral band replication one, so parametric stereo and the bit
  // rate must never be sent. The graph holds no "Mux" either, yet the encoder's own error has to
  // come back and not VFW_E_NOT_FOUND.
  encoder->refuseAt = 5;
  graph.AddFilter(encoder.get(), u"Audio Encoder");
  EXPECT_EQ(AacEncoderSetup(&graph, Audio(4, 2, 44100)).ChangeAACSettings(), E_INVALIDARG);
  EXPECT_EQ(encoder->calls.size(), 5u);
  EXPECT_EQ(encoder->commits, 0);
}

TEST(AacParameters, MissingPartsFail) {
  TestGraph noEncoder;
  EXPECT_EQ(AacEncoderSetup(&noEncoder, Audio(3, 2, 44100)).ChangeAACSettings(), VFW_E_NOT_FOUND);

  // Three outputs with video need "Mux", "Mux1" and "Mux2".
  TestGraph graph;
  ComPtr<ParameterRecorder> encoder = CreateTestFilter<ParameterRecorder>(nullptr);
  graph.AddFilter(encoder.get(), u"Audio Encoder");
  graph.AddFilter(CreateMux(), u"Mux");
  graph.AddFilter(CreateMux(), u"Mux1");
  CaptureSettings config = Audio(3, 2, 44100);
  config.videoEnabled = true;
  config.videoinfo.outputs.resize(3);
  EXPECT_EQ(AacEncoderSetup(&graph, config).ChangeAACSettings(), VFW_E_NOT_FOUND);
  graph.AddFilter(CreateMux(), u"Mux2");
  // The same settings now succeed, which shows that the third multiplexer alone was missing.
  EXPECT_EQ(AacEncoderSetup(&graph, config).ChangeAACSettings(), S_OK);
  // The three outputs stay in the settings on purpose: with video off their number must not
  // matter.
  config.videoEnabled = false;  // audio only: "Mux" alone
  TestGraph one;
  one.AddFilter(encoder.get(), u"Audio Encoder");
  one.AddFilter(CreateMux(), u"Mux");
  EXPECT_EQ(AacEncoderSetup(&one, config).ChangeAACSettings(), S_OK);
}

TEST(AacParameters, NoAudioSpecificConfigFails) {
  TestGraph graph;
  ComPtr<ParameterRecorder> encoder = CreateTestFilter<ParameterRecorder>(nullptr);
  graph.AddFilter(encoder.get(), u"Audio Encoder");
  graph.AddFilter(CreateMux(), u"Mux");
  // Encoder and multiplexer are both in place, so the sample rate of 0 is the one thing left that
  // can make this fail.
  EXPECT_EQ(AacEncoderSetup(&graph, Audio(3, 2, 0)).ChangeAACSettings(), E_FAIL);
}

TEST(AacParameters, BitRateIndexes) {
  // 50 and 0 have no index of their own and give 7, the same as 20, so an unlisted bit rate falls
  // back and is not reported as an error.
  const std::pair<int, int> cases[] = {{48, 12}, {20, 7}, {50, 7}, {1024, 27}, {6, 0}, {0, 7}};
  for (const auto& [kbps, index] : cases) EXPECT_EQ(VDCore::GetAacBitrateIndex(kbps), index) << kbps;
}

TEST(AacConfigBytes, EachFormat) {
  struct Case {
    const char* what;
    CaptureSettings config;
    std::vector<uint8_t> bytes;
  };
  // HE-AAC yields three more bytes than AAC at 44100 but only two bytes in all at 11025.
  // Parametric stereo changes the result for HE-AAC alone, where at 11025 it equals the mono one;
  // with AAC it equals plain stereo.
  const Case cases[] = {
      {"AAC stereo 44100", Audio(3, 2, 44100), {0x12, 0x10}},
      {"AAC mono 22050", Audio(3, 1, 22050), {0x13, 0x88}},
      {"AAC with the parametric stereo code", Audio(3, 3, 44100), {0x12, 0x10}},
      {"HE-AAC stereo 44100", Audio(4, 2, 44100), {0x13, 0x90, 0x56, 0xE5, 0xA0}},
      {"HE-AAC parametric stereo 44100", Audio(4, 3, 44100), {0x13, 0x88, 0x56, 0xE5, 0xA0}},
      {"HE-AAC stereo 11025", Audio(4, 2, 11025), {0x15, 0x10}},
      {"HE-AAC mono 11025", Audio(4, 1, 11025), {0x15, 0x08}},
      {"HE-AAC parametric stereo 11025", Audio(4, 3, 11025), {0x15, 0x08}},
  };
  for (const Case& c : cases) {
    uint8_t buffer[1024];
    const int length = VDCore::MakeStreamAudioSpecificConfig(c.config, buffer, sizeof(buffer));
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + length), c.bytes) << c.what;
  }
}

// The real encoder feeding "Mux" and "Mux1" through a tee, each recorded to an FLV file.
class AacRecording : public DShowTest {
 public:
  // Uses EXPECT because a fatal gtest assertion returns from the function, which a constructor
  // does not allow. Multiplexer i reports to recorder i under the output number i + 1.
  AacRecording() : folder(MakeTestFolder("engineaac")) {
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(AacEncoderFilter::CreateInstance(nullptr, IID_IBaseFilter, filter.ppv()), S_OK);
    encoder = Add(filter, u"Audio Encoder");
    for (int i = 0; i < 2; ++i) {
      muxes[i] = Add(CreateMux(), i == 0 ? u"Mux" : u"Mux1");
      OutputInterface<RyxFlvSDK::IFlvMuxConfig>(muxes[i])->SetOutput(i + 1, &recorders[i]);
    }
  }
  ~AacRecording() override {
    // The order matters: stopping ends the streaming first, then the recorders are detached. They
    // are members declared after `muxes` and so are destroyed before them, and a multiplexer must
    // not keep a pointer to one.
    control->Stop();
    for (auto& mux : muxes) OutputInterface<RyxFlvSDK::IFlvMuxConfig>(mux)->SetOutput(0, nullptr);
    std::filesystem::remove_all(folder);
  }

  // A second of a 440 Hz tone through the encoder into both multiplexers.
  void Connect(int rate, int channels) {
    const MediaType type = Pcm(DWORD(rate), WORD(channels));
    // A block is a tenth of a second and the script has ten. At 44100 Hz stereo that is 4410
    // frames, or 4410 * 2 * 2 = 17640 bytes of 16-bit samples, which is the buffer size given to
    // the source.
    const int block = rate / 10;
    std::vector<ScriptedSample> script = ToneScript(rate, channels, 10, block);
    source = TestSource::Create(nullptr, {type, LONG(block * channels * 2), 0, -1, 0});
    source->SetScript(std::move(script), true);
    Add(ComPtr<IBaseFilter>(source.get()), u"Audio Source");
    ASSERT_EQ(graph->ConnectDirect(Pin(source.get(), u"Output"), Pin(encoder, u"Input"), &type), S_OK);
    ComPtr<IBaseFilter> tee = AddSystem(CLSID_InfTee, u"Audio Encoder Tee");
    ASSERT_EQ(graph->ConnectDirect(Pin(encoder, u"Output"), Pin(tee, u"Input"), nullptr), S_OK);
    // The tee offers its next output once the previous one is connected.
    ASSERT_EQ(graph->ConnectDirect(Pin(tee, u"Output1"), Pin(muxes[0], u"audio"), nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(Pin(tee, u"Output2"), Pin(muxes[1], u"audio"), nullptr), S_OK);
  }

  std::string Record(int i) {
    const std::string path = folder + "/out" + std::to_string(i) + ".flv";
    WriteFlvFile(recorders[i].Packets(), path, false, true);
    return path;
  }

  // Folds a failure into the returned text, such as "exit 1: ..." for status 1, so one comparison
  // checks both the exit status and the output.
  static std::string Run(const std::string& command) {
    std::string output;
    const int status = RunCommand(command, &output);
    return status == 0 ? output : "exit " + std::to_string(status) + ": " + output;
  }

  std::string folder;
  ComPtr<IBaseFilter> encoder;
  ComPtr<IBaseFilter> muxes[2];
  PacketRecorder recorders[2];
  ComPtr<TestSource> source;
};

struct RecordingCase {
  WORD channels;
  WORD rate;
  std::vector<uint8_t> header;  // the first audio tag's body
};

class AacRecordingFormats : public AacRecording, public ::testing::WithParamInterface<RecordingCase> {};

TEST_P(AacRecordingFormats, BothMultiplexersCarryADecodableSequenceHeader) {
  const RecordingCase& c = GetParam();
  Connect(c.rate, c.channels);
  // Two outputs need video; the video inputs stay unconnected.
  CaptureSettings config = Audio(3, c.channels, c.rate);
  config.videoEnabled = true;
  config.videoinfo.outputs.resize(2);
  ASSERT_EQ(AacEncoderSetup(graph, config).ChangeAACSettings(), S_OK);
  ASSERT_EQ(control->Run(), S_OK);
  // An AAC frame covers 1024 samples, so this rounds one second up to whole frames: 44100 gives 44
  // and 22050 gives 22.
  const size_t frames = size_t(c.rate + 1023) / 1024;
  for (auto& recorder : recorders) EXPECT_TRUE(Within([&] { return recorder.OfKind(1).size() >= frames; }));
  control->Stop();
  for (int i = 0; i < 2; ++i) {
    const std::string path = Record(i);
    std::vector<uint8_t> first;
    for (const FlvTag& tag : ReadFlvTags(path))
      if (tag.type == 8 && first.empty()) first = tag.body;
    // The last two bytes are those EachFormat expects for the same rate and channel count, so the
    // configuration is followed here from the settings into the file.
    EXPECT_EQ(first, c.header);
    EXPECT_EQ(Run("ffprobe -v error -select_streams a -show_entries stream=codec_name,sample_rate,channels "
                  "-of csv=p=0 " + path),
              "aac," + std::to_string(c.rate) + "," + std::to_string(c.channels) + "\n");
    // With -xerror ffmpeg ends at the first error, and -v error prints nothing else. Empty text
    // therefore means that the recording decoded to its end with status 0.
    EXPECT_EQ(Run("ffmpeg -v error -xerror -i " + path + " -f null -"), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, AacRecordingFormats,
                         ::testing::Values(RecordingCase{2, 44100, {0xAF, 0x00, 0x12, 0x10}},
                                           RecordingCase{1, 22050, {0xAF, 0x00, 0x13, 0x88}}));

TEST_F(AacRecording, TheRealEncoderRefusesHeAac) {
  Connect(44100, 2);
  const HRESULT hr = AacEncoderSetup(graph, Audio(4, 2, 44100)).ChangeAACSettings();
  // Any failure code will do, since the refusal comes from the encoder; the code is printed in hex
  // if the call succeeds after all.
  EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
}

}  // namespace
}  // namespace lvtest
