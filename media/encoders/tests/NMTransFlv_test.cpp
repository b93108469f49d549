// PCM through the transcoder and the FLV multiplexer in a running graph, written by the FLV file
// writer: ffprobe must read Nellymoser at the stream's rate and ffmpeg must decode the tone.
#include <gtest/gtest.h>

#include <filesystem>

#include "flvmuxlib/tests/MuxTestKit.h"
#include "media/encoders/NMTransTypes.h"
#include "media/encoders/tests/support/NellymoserTestSignals.h"
#include "media/filewriters/FlvFileWriter.h"
#include "media/filewriters/tests/support/FlvTestTools.h"

namespace lvtest {
namespace {

// The parameter is the sample rate. The fixture's folder holds both the FLV file and the decoded
// audio, and goes away with the fixture.
class NMTransFlvTest : public MuxGraphTest, public ::testing::WithParamInterface<int> {
 public:
  NMTransFlvTest() : folder(MakeTestFolder("nmtransflv")) {}
  ~NMTransFlvTest() override { std::filesystem::remove_all(folder); }

  std::string Record() {
    const std::string path = folder + "/nm.flv";
    WriteFlvFile(recorder.Packets(), path, false, true);
    return path;
  }

  std::string folder;
};

TEST_P(NMTransFlvTest, FfmpegDecodesTheTranscodedTone) {
  const int rate = GetParam();
  const std::vector<int16_t> tone = Tone(rate * 2, 440, rate, 12000);
  // 1000-sample buffers, so packets straddle them.
  std::vector<ScriptedSample> script;
  // Only full buffers are sent, and a shorter rest is dropped: at 44100 Hz the 88200 values make
  // 88 buffers and leave 200 unsent.
  for (size_t first = 0; first + 1000 <= tone.size(); first += 1000) {
    std::vector<BYTE> bytes(2000);
    std::memcpy(bytes.data(), tone.data() + first, bytes.size());
    // Both times are worked out from the position in the tone rather than by adding up durations,
    // so rounding does not build up and each buffer stops where the next one starts. At 44100 Hz
    // the second buffer starts at 226757.
    const REFERENCE_TIME start = REFERENCE_TIME(first * 1e7 / rate), stop = REFERENCE_TIME((first + 1000) * 1e7 / rate);
    script.push_back({std::move(bytes), start, stop, true, false});
  }
  const size_t samples = script.size();
  ComPtr<IBaseFilter> nm;
  ASSERT_EQ(FlvEncNMCreateInstance(nullptr, IID_IBaseFilter, nm.ppv()), S_OK);
  Add(nm, u"NM");
  ComPtr<TestSource> source = TestSource::Create(nullptr, {RyxNMTrans::PcmType(rate), 0, 400000, -1, 0});
  source->SetScript(std::move(script), true);
  Add(ComPtr<IBaseFilter>(source.get()), u"Audio Source");
  ASSERT_EQ(graph->ConnectDirect(Pin(source.get(), u"Output"), Pin(nm, u"Input"), nullptr), S_OK);
  ASSERT_EQ(graph->ConnectDirect(Pin(nm, u"Output"), Pin(mux, u"audio"), nullptr), S_OK);
  sources.push_back(source);
  RunAll(samples);
  // A packet takes 256 values, and the division drops an unfinished one: 88000 values at 44100 Hz
  // require 343 packets.
  const size_t packets = samples * 1000 / 256;
  EXPECT_TRUE(Within([&] { return recorder.OfKind(1).size() >= packets; })) << recorder.OfKind(1).size();
  control->Stop();

  const std::string path = Record(), raw = folder + "/decoded.raw";
  std::string output;
  ASSERT_EQ(RunCommand("ffprobe -v error -select_streams a -show_entries stream=codec_name,sample_rate -of csv=p=0 " + path, &output), 0);
  EXPECT_EQ(output, "nellymoser," + std::to_string(rate) + "\n");
  ASSERT_EQ(RunCommand("ffmpeg -v error -xerror -y -i " + path + " -f s16le -ac 1 " + raw, &output), 0) << output;
  const std::vector<int16_t> decoded = ReadRaw(raw);
  // The decoded tone comes out shifted by the codec's delay, so the two are aligned before the
  // noise is measured.
  const double snr = SnrDb(tone, decoded, BestDelay(tone, decoded));
  EXPECT_GT(snr, 20.0);
  std::printf("tone through the transcoder and the multiplexer at %d Hz: %.1f dB\n", rate, snr);
}

// At 8000 Hz the 16000 values fill 16 buffers with nothing left over; the other rates each drop a
// remainder.
INSTANTIATE_TEST_SUITE_P(Rates, NMTransFlvTest, ::testing::Values(44100, 22050, 11025, 8000));

}  // namespace
}  // namespace lvtest
