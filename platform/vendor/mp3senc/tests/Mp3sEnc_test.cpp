// The MP3 encoder kit over LAME: the settings it refuses, the block sizes and counts it keeps,
// whole frames only, and a tone whose frames ffprobe reads and ffmpeg decodes back to the tone.
#include "platform/vendor/mp3senc/Mp3sEnc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/framework/testsupport/TestFolder.h"
#include "platform/vendor/mp3senc/Mp3FrameHeader.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Settings {
  int rate, bitRate, channels;
};

// Owns one encoder handle for the length of a test. If open fails, the handle stays null and the
// destructor skips the close.
class Encoder {
 public:
  explicit Encoder(const Settings& s) { EXPECT_EQ(mp3sEncOpen(&handle, s.rate, s.bitRate, s.channels, 0), MP3SENC_OK); }
  ~Encoder() {
    if (handle) {
      EXPECT_EQ(mp3sEncClose(handle), MP3SENC_OK);
    }
  }
  // Offers `values` in the pieces the encoder asks for, as the transcoder does; every frame written.
  Bytes EncodeAll(const std::vector<float>& values) {
    Bytes out;
    int wanted = 0;
    EXPECT_EQ(mp3sEncGetBlockSize(handle, &wanted), MP3SENC_OK);
    std::uint8_t buffer[8192];
    for (std::size_t at = 0; at < values.size();) {
      // The last piece may be shorter than wanted. It is still a whole number of sample frames,
      // because Tone writes a value for each channel, so nothing is left unconsumed.
      int offered = int(std::min<std::size_t>(std::size_t(wanted), values.size() - at));
      const int given = offered;
      int written = 0;
      EXPECT_EQ(mp3sEncEncode(handle, values.data() + at, &offered, &wanted, 8192, buffer, &written), MP3SENC_OK);
      EXPECT_EQ(offered, 0);
      out.insert(out.end(), buffer, buffer + written);
      // Advances by the saved count, since the call has overwritten offered with what it left
      // over. No flush follows the loop, so the tail of the tone stays inside the encoder.
      at += std::size_t(given);
    }
    return out;
  }
  Mp3sEncoder* handle = nullptr;
};

// Channel c plays (c + 1) times the given pitch, so a stereo tone of 440 Hz has 880 Hz on its
// second channel and swapped or merged channels would not match. Values are rounded to steps of
// 1/32768, as 16-bit PCM holds them.
std::vector<float> Tone(const Settings& s, double seconds, double hertz) {
  std::vector<float> values;
  const int frames = int(seconds * s.rate);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < s.channels; ++c)
      values.push_back(float(std::lround(0.5 * 32767 * std::sin(2 * M_PI * hertz * (c + 1) * i / s.rate))) / 32768);
  return values;
}

// Every byte belongs to a frame of the given rate, back to back.
std::vector<Mp3FrameHeader> WalkFrames(const Bytes& stream, int rate) {
  std::vector<Mp3FrameHeader> frames;
  for (std::size_t at = 0; at < stream.size();) {
    Mp3FrameHeader header{};
    if (!ParseMp3FrameHeader(stream.data() + at, stream.size() - at, &header) || header.rate != rate) {
      ADD_FAILURE() << "no frame at byte " << at;
      break;
    }
    frames.push_back(header);
    at += std::size_t(header.length);
  }
  return frames;
}

// Returns what the command prints. A nonzero exit status puts FAILED in front, so a command that
// fails without a word still differs from the empty text a caller may expect.
std::string RunCommand(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    if (pclose(pipe) != 0) text = "FAILED " + text;
  }
  return text;
}

TEST(Mp3sEnc, RefusesWhatLayerThreeCannotCarry) {
  // Starts as a non-null value that must not be dereferenced, so the first refusal shows that open
  // itself sets the handle to null.
  Mp3sEncoder* encoder = reinterpret_cast<Mp3sEncoder*>(&encoder);
  // Each row has one unusable setting: a rate below or above the Layer III rates, a zero bit rate,
  // three channels, or a mode other than 0.
  for (const auto& [rate, bitRate, channels, mode] : {std::tuple{5512, 32000, 1, 0}, std::tuple{96000, 128000, 2, 0},
                                                      std::tuple{44100, 0, 2, 0}, std::tuple{44100, 128000, 3, 0},
                                                      std::tuple{44100, 128000, 2, 1}}) {
    EXPECT_EQ(mp3sEncOpen(&encoder, rate, bitRate, channels, mode), MP3SENC_ERR_SETTINGS) << rate << " " << channels;
    EXPECT_EQ(encoder, nullptr);
  }
  EXPECT_EQ(mp3sEncOpen(nullptr, 44100, 128000, 2, 0), MP3SENC_ERR_ARGUMENT);
  int values = 0;
  EXPECT_EQ(mp3sEncGetBlockSize(nullptr, &values), MP3SENC_ERR_ARGUMENT);
  EXPECT_EQ(mp3sEncClose(nullptr), MP3SENC_ERR_ARGUMENT);
  EXPECT_NE(std::string(mp3sEncGetVersion()), "");
  EXPECT_NE(std::string(mp3sEncGetDate()), "");
}

// blockSize counts interleaved values and frameSamples counts per channel, so the first is the
// second times the channels: 1152 * 2 = 2304.
struct BlockCase {
  Settings settings;
  int blockSize, frameSamples;
};

class Mp3sEncBlocks : public ::testing::TestWithParam<BlockCase> {};

TEST_P(Mp3sEncBlocks, BlockSizeInfoAndTheCountsOfAPartFrame) {
  const BlockCase& c = GetParam();
  Encoder encoder(c.settings);
  int values = 0;
  ASSERT_EQ(mp3sEncGetBlockSize(encoder.handle, &values), MP3SENC_OK);
  EXPECT_EQ(values, c.blockSize);
  Mp3sEncInfo info{};
  ASSERT_EQ(mp3sEncInfo(encoder.handle, &info), MP3SENC_OK);
  EXPECT_EQ(info.nSampleRate, c.settings.rate);
  EXPECT_EQ(info.nChannels, c.settings.channels);
  EXPECT_EQ(info.nBitRate, c.settings.bitRate);
  EXPECT_EQ(info.nFrameSamples, c.frameSamples);
  // A frame and a part: the rest of that frame is wanted next; an odd value of a stereo pair
  // is left unconsumed.
  const std::vector<float> tone = Tone(c.settings, 0.1, 440);
  // About a third of a block, rounded down to whole sample frames. For 2304 in stereo it is 768,
  // so 2304 + 768 + 1 = 3073 values are offered, 3072 are taken, 1 is left and 2304 - 768 = 1536
  // are wanted next. The tone must be long enough for this: the tightest case, 8000 Hz stereo, has
  // 1600 values for the 1537 offered.
  const int part = c.blockSize / 3 / c.settings.channels * c.settings.channels;
  int offered = c.blockSize + part + (c.settings.channels - 1), wanted = 0, written = 0;
  std::uint8_t buffer[8192];
  ASSERT_EQ(mp3sEncEncode(encoder.handle, tone.data(), &offered, &wanted, 8192, buffer, &written), MP3SENC_OK);
  EXPECT_EQ(offered, c.settings.channels - 1);
  EXPECT_EQ(wanted, c.blockSize - part);
}

INSTANTIATE_TEST_SUITE_P(Table, Mp3sEncBlocks,
                         ::testing::Values(BlockCase{{44100, 128000, 2}, 2304, 1152}, BlockCase{{44100, 64000, 1}, 1152, 1152},
                                           BlockCase{{22050, 32000, 1}, 576, 576}, BlockCase{{8000, 16000, 2}, 1152, 576}));

TEST(Mp3sEnc, FramesThatDoNotFitWaitForTheNextCall) {
  const Settings settings{44100, 128000, 2};
  Encoder encoder(settings);
  const std::vector<float> tone = Tone(settings, 0.5, 440);
  std::uint8_t buffer[8192];
  // All 44100 values go in with one call. The -1 shows that the call really sets written to 0. A
  // frame here takes 417 or 418 bytes, so none fits in 100 and the encoded bytes stay pending.
  int offered = int(tone.size()), wanted = 0, written = -1;
  ASSERT_EQ(mp3sEncEncode(encoder.handle, tone.data(), &offered, &wanted, 100, buffer, &written), MP3SENC_OK);
  EXPECT_EQ(written, 0) << "no frame of 128 kbit/s fits 100 bytes";
  // Offering no values, with a null input, is allowed and only hands out pending frames. The half
  // second spans about 19 frames of 1152 samples, which leaves ample margin over the 5 checked
  // below.
  offered = 0;
  ASSERT_EQ(mp3sEncEncode(encoder.handle, nullptr, &offered, &wanted, 8192, buffer, &written), MP3SENC_OK);
  ASSERT_GT(written, 0);
  const std::vector<Mp3FrameHeader> frames = WalkFrames(Bytes(buffer, buffer + written), 44100);
  EXPECT_GT(frames.size(), 5u);
}

class Mp3sEncPeer : public ::testing::TestWithParam<Settings> {};

// Frames only (the first is audio, no Info/Xing frame), which ffprobe describes and ffmpeg
// decodes without an error; the decoded tone, aligned for the codec delay, matches the source.
TEST_P(Mp3sEncPeer, ToneFramesDecodeBackToTheTone) {
  const Settings& s = GetParam();
  const std::vector<float> tone = Tone(s, 2.0, 440);
  Encoder encoder(s);
  const Bytes stream = encoder.EncodeAll(tone);
  const std::vector<Mp3FrameHeader> frames = WalkFrames(stream, s.rate);
  ASSERT_GT(frames.size(), 10u);
  // An Info or Xing frame would come first in the stream, so only the first frame is searched. A
  // search that returns the end of its range has found nothing.
  for (const char* tag : {"Xing", "Info", "LAME"})
    EXPECT_EQ(std::search(stream.begin(), stream.begin() + frames[0].length, tag, tag + 4),
              stream.begin() + frames[0].length)
        << tag;

  lvtest::TestFolder folder;
  const std::string mp3 = (folder.Path() / "tone.mp3").string(), pcm = (folder.Path() / "tone.raw").string();
  std::ofstream(mp3, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
  const std::string probe = RunCommand("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,bit_rate -of "
                                "default=nw=1 '" + mp3 + "'");
  EXPECT_NE(probe.find("codec_name=mp3"), std::string::npos) << probe;
  EXPECT_NE(probe.find("sample_rate=" + std::to_string(s.rate)), std::string::npos) << probe;
  EXPECT_NE(probe.find("channels=" + std::to_string(s.channels)), std::string::npos) << probe;
  EXPECT_NE(probe.find("bit_rate=" + std::to_string(s.bitRate)), std::string::npos) << probe;
  // Error messages are folded into the captured text and the samples go to a file, so empty text
  // means that ffmpeg reported nothing and exited with 0.
  ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -xerror -i '" + mp3 + "' -f s16le -acodec pcm_s16le '" + pcm + "' 2>&1"), "");

  std::ifstream in(pcm, std::ios::binary);
  const Bytes raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<double> decoded(raw.size() / 2);
  // Joins the low byte and the high byte into a signed sample, then divides by 32768 to bring it
  // to the scale of the source tone.
  for (std::size_t i = 0; i < decoded.size(); ++i) decoded[i] = std::int16_t(raw[2 * i] | raw[2 * i + 1] << 8) / 32768.0;
  // The delay is the lag (in sample frames) with the least error over the middle second.
  const std::size_t first = std::size_t(s.rate / 2) * std::size_t(s.channels), count = std::size_t(s.rate) * std::size_t(s.channels);
  // The largest lag reads almost 4000 sample frames past the compared second. At 44100 Hz that
  // needs 22050 + 44100 + 4000 = 70150 of the 88200 in two seconds, which leaves room for the tail
  // that was not flushed.
  ASSERT_GT(decoded.size(), first + count + 4000u * std::size_t(s.channels));
  double best = 0;
  for (int lag = 0; lag < 4000; ++lag) {
    double signal = 0, noise = 0;
    for (std::size_t i = first; i < first + count; ++i) {
      // The lag is multiplied by the channel count so that each channel is compared with itself.
      const double d = decoded[i + std::size_t(lag * s.channels)] - tone[i];
      signal += double(tone[i]) * tone[i];
      noise += d * d;
    }
    // The floor under noise prevents a division by zero on an exact match. The 20 dB required
    // below means that the error holds at most a hundredth of the tone's energy.
    best = std::max(best, 10 * std::log10(signal / std::max(noise, 1e-12)));
  }
  std::printf("%d Hz, %d channels, %d bit/s: SNR %.1f dB\n", s.rate, s.channels, s.bitRate, best);
  EXPECT_GE(best, 20.0);
}

INSTANTIATE_TEST_SUITE_P(Table, Mp3sEncPeer, ::testing::Values(Settings{44100, 128000, 2}, Settings{22050, 32000, 1}));

}  // namespace
