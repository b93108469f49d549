// The transcoder's output against real peers: the frames of a tone, one per sample, decode in
// ffmpeg and match the tone; ffprobe reports the stream's rate, channels and bit rate; an FLV of
// them through the multiplexer and the FLV writer reads as mp3.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "flvmuxlib/tests/MuxTestKit.h"
#include "media/encoders/MP3TransTypes.h"
#include "media/encoders/tests/support/MP3TransRig.h"
#include "media/encoders/tests/support/NellymoserTestSignals.h"
#include "media/filewriters/FlvFileWriter.h"
#include "media/filewriters/tests/support/FlvTestTools.h"
#include "platform/vendor/mp3senc/Mp3FrameHeader.h"

namespace lvtest {
namespace {

// The encoder's delay (1201 samples at most, as the format block says) plus the decoder's.
constexpr int kMaxDelay = 2400;

// One encoder setting; kbps counts thousands of bits per second, so it is multiplied by 1000 for
// ffprobe's figure and by 125 for the bytes per second of a format block.
struct Setting {
  WORD channels;
  DWORD rate;
  int kbps;
};

// Gives names such as 44100Hz2ch128k. GoogleTest accepts only letters, digits and underscores
// here, and the names within a suite must differ.
std::string Name(const ::testing::TestParamInfo<Setting>& info) {
  return std::to_string(info.param.rate) + "Hz" + std::to_string(info.param.channels) + "ch" +
         std::to_string(info.param.kbps) + "k";
}

// 100 ms samples of a two-second tone, the same on every channel.
std::vector<int16_t> TwoSecondTone(const Setting& s) { return Sine(int(s.rate) * 2, s.channels, int(s.rate)); }

// Joins the test parameter to the rig, so a test calls Build, Send and Stream directly. The
// destructor deletes the folder even when a failed assertion ended the test early.
class MP3TransPeerTest : public ::testing::TestWithParam<Setting>, public MP3TransRig {
 public:
  MP3TransPeerTest() : folder(MakeTestFolder("mp3trans")) {}
  ~MP3TransPeerTest() override { std::filesystem::remove_all(folder); }
  // The transcoder at the setting, started by hand and sent the two-second tone.
  void StartAndSendTheTone(const Setting& s) {
    Build(s.channels, s.rate);
    ASSERT_TRUE(ConnectAll(s.kbps));
    StartByHand();
    const std::vector<int16_t> tone = TwoSecondTone(s);
    // Counts values over all channels: 44100 Hz stereo gives 4410 * 2 = 8820 per 100 ms, and 20
    // such samples use up the two seconds exactly. A rate that is not a multiple of 10 would leave
    // a remainder unsent.
    const int perSample = int(s.rate / 10) * s.channels;
    for (int k = 0; k < 20; ++k)
      ASSERT_EQ(Send(tone.data() + k * perSample, perSample, k * 100 * kMillisecond, (k + 1) * 100 * kMillisecond),
                S_OK);
  }
  std::string folder;
};

TEST_P(MP3TransPeerTest, FfmpegDecodesTheFramesIntoTheTone) {
  const Setting s = GetParam();
  // A failed ASSERT inside the helper returns from the helper alone; this wrapper ends the test as
  // well.
  ASSERT_NO_FATAL_FAILURE(StartAndSendTheTone(s));
  const std::vector<uint8_t> stream = Stream();
  ASSERT_FALSE(stream.empty());
  // The first frame is audio: no Info/Xing tag frame leads the stream.
  Mp3FrameHeader first{};
  ASSERT_TRUE(ParseMp3FrameHeader(stream.data(), stream.size(), &first));
  // Cuts the search down to the first frame by the length in its header, so the same letters
  // occurring by chance in later audio data cannot fail the test.
  const std::string firstFrame(stream.begin(), stream.begin() + first.length);
  EXPECT_EQ(firstFrame.find("Xing"), std::string::npos);
  EXPECT_EQ(firstFrame.find("Info"), std::string::npos);

  const std::string path = folder + "/tone.mp3", raw = folder + "/tone.raw";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
  std::string output;
  ASSERT_EQ(RunCommand("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,bit_rate -of csv=p=0 " +
                           path,
                       &output),
            0);
  EXPECT_EQ(output, "mp3," + std::to_string(s.rate) + "," + std::to_string(s.channels) + "," +
                        std::to_string(s.kbps * 1000) + "\n");
  // With -xerror a decoding error makes ffmpeg fail instead of carrying on. Mixing down to one
  // channel loses nothing, since every channel carries the same tone, and lets one mono sine serve
  // as the reference for both settings.
  ASSERT_EQ(RunCommand("ffmpeg -v error -xerror -y -i " + path + " -f s16le -ac 1 " + raw, &output), 0) << output;
  const std::vector<int16_t> decoded = ReadRaw(raw);
  const std::vector<int16_t> mono = Sine(int(s.rate) * 2, 1, int(s.rate));
  // The codec shifts the tone by its delay, so the best alignment within kMaxDelay is found before
  // comparing. More than 20 dB means the error has less than a hundredth of the tone's power.
  const double snr = SnrDb(mono, decoded, BestDelay(mono, decoded, kMaxDelay));
  EXPECT_GT(snr, 20.0);
  std::printf("tone through the transcoder at %u Hz, %u channels, %d kbit/s: %.1f dB\n", s.rate, s.channels, s.kbps, snr);
}

// Leaving Running (the start of every stop) drains the encoder: the frames then hold every value
// sent, the last frame filled with silence, where LAME alone keeps its last frames back.
TEST_P(MP3TransPeerTest, APauseDeliversTheEncodersLastFrames) {
  const Setting s = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartAndSendTheTone(s));
  // Adds up the samples per channel of the frames delivered so far by stepping from header to
  // header. The walk ends when no header parses, normally at the end of the stream; a damaged
  // frame would end it early and make the count too small.
  const auto samplesOut = [this] {
    const std::vector<uint8_t> stream = Stream();
    int samples = 0;
    Mp3FrameHeader header{};
    for (std::size_t at = 0; ParseMp3FrameHeader(stream.data() + at, stream.size() - at, &header);
         at += std::size_t(header.length))
      samples += header.samples;
    return samples;
  };
  const int beforePause = samplesOut();
  EXPECT_LT(beforePause, int(s.rate) * 2) << "LAME holds the last values back";
  // The count is taken again right after Pause returns, with no waiting, so the drained frames
  // must have reached the sink by then. At 44100 Hz the frames must now cover at least 88200
  // samples per channel.
  ASSERT_EQ(filter->Pause(), S_OK);
  EXPECT_GE(samplesOut(), int(s.rate) * 2);
  ASSERT_EQ(filter->Stop(), S_OK);
}

// The two rates fall under different MPEG versions: a frame holds 1152 samples per channel at
// 44100 Hz and 576 at 22050 Hz.
INSTANTIATE_TEST_SUITE_P(Settings, MP3TransPeerTest, ::testing::Values(Setting{2, 44100, 128}, Setting{1, 22050, 32}),
                         Name);

class MP3TransFlvTest : public MuxGraphTest, public ::testing::WithParamInterface<Setting> {
 public:
  MP3TransFlvTest() : folder(MakeTestFolder("mp3transflv")) {}
  ~MP3TransFlvTest() override { std::filesystem::remove_all(folder); }

  // Writes the packets recorded so far, so call it after the graph has stopped.
  std::string Record() {
    const std::string path = folder + "/mp3.flv";
    WriteFlvFile(recorder.Packets(), path, false, true);
    return path;
  }

  std::string folder;
};

TEST_P(MP3TransFlvTest, TheMultiplexedFramesReadAsMp3) {
  const Setting s = GetParam();
  const std::vector<int16_t> tone = TwoSecondTone(s);
  const int perSample = int(s.rate / 10) * s.channels;
  std::vector<ScriptedSample> script;
  for (int k = 0; k < 20; ++k) {
    // Two bytes per value: 8820 values of 44100 Hz stereo fill 17640 bytes.
    std::vector<BYTE> bytes(size_t(perSample) * 2);
    std::memcpy(bytes.data(), tone.data() + k * perSample, bytes.size());
    script.push_back({std::move(bytes), k * 100 * kMillisecond, (k + 1) * 100 * kMillisecond, true, false});
  }
  ComPtr<IBaseFilter> mp3;
  ASSERT_EQ(MP3TransCreateInstance(nullptr, IID_IBaseFilter, mp3.ppv()), S_OK);
  Add(mp3, u"MP3");
  ComPtr<TestSource> source =
      TestSource::Create(nullptr, {MP3Trans::PcmType(s.channels, s.rate), 0, 1000000, -1, 0});
  source->SetScript(std::move(script), true);
  Add(ComPtr<IBaseFilter>(source.get()), u"Audio Source");
  // The input is connected before the format is chosen, because the output's SetFormat answers
  // VFW_E_NOT_CONNECTED until then.
  ASSERT_EQ(graph->ConnectDirect(Pin(source.get(), u"Output"), Pin(mp3, u"Input"), nullptr), S_OK);
  ComPtr<IAMStreamConfig> streamConfig;
  ASSERT_EQ(Pin(mp3, u"Output")->QueryInterface(IID_IAMStreamConfig, streamConfig.ppv()), S_OK);
  // One kbit/s is 125 bytes per second, so 128 becomes the 16000 by which the capability is looked
  // up.
  MediaType capability = FindCapability(streamConfig.get(), s.rate, DWORD(s.kbps * 125), s.channels);
  ASSERT_EQ(streamConfig->SetFormat(&capability), S_OK);
  ASSERT_EQ(graph->ConnectDirect(Pin(mp3, u"Output"), Pin(mux, u"audio"), nullptr), S_OK);
  sources.push_back(source);
  RunAll(20);
  // Packets arrive while the graph runs, so the test polls for them. Twenty is a low bar: two
  // seconds make about 76 frames at either setting.
  EXPECT_TRUE(Within([&] { return recorder.OfKind(1).size() >= 20; })) << recorder.OfKind(1).size();
  control->Stop();

  const std::string path = Record(), raw = folder + "/decoded.raw";
  std::string output;
  ASSERT_EQ(RunCommand("ffprobe -v error -select_streams a -show_entries stream=codec_name,sample_rate,channels -of csv=p=0 " + path, &output), 0);
  EXPECT_EQ(output, "mp3," + std::to_string(s.rate) + "," + std::to_string(s.channels) + "\n");
  ASSERT_EQ(RunCommand("ffmpeg -v error -xerror -y -i " + path + " -f s16le -ac 1 " + raw, &output), 0) << output;
  const std::vector<int16_t> mono = Sine(int(s.rate) * 2, 1, int(s.rate));
  const std::vector<int16_t> decoded = ReadRaw(raw);
  EXPECT_GT(SnrDb(mono, decoded, BestDelay(mono, decoded, kMaxDelay)), 20.0);
}

INSTANTIATE_TEST_SUITE_P(Settings, MP3TransFlvTest, ::testing::Values(Setting{2, 44100, 128}, Setting{1, 22050, 32}),
                         Name);

}  // namespace
}  // namespace lvtest
