// The DV test device's frames against ffmpeg: ffmpeg reads the audio the frames carry, and the
// frames' reader (the DV splitter stand-in's) reads the audio of frames ffmpeg wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "media/filewriters/tests/support/FlvTestTools.h"
#include "media/framework/testsupport/DvFrame.h"
#include "media/framework/testsupport/DvTestCapture.h"

namespace lvtest {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector rather than an error, so the tests check the
// size of what they get.
std::vector<BYTE> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<int16_t> Samples(const std::vector<BYTE>& bytes) {
  std::vector<int16_t> samples(bytes.size() / 2);
  // Low byte first: 0x34 0x12 becomes 0x1234, and 0xFF 0xFF becomes -1. An odd last byte is
  // dropped by the halved size.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8));
  return samples;
}

class DvFramePeer : public ::testing::Test {
 public:
  ~DvFramePeer() override { fs::remove_all(folder); }
  // ffmpeg's decoding of a DV file's audio, as 16-bit stereo.
  std::vector<int16_t> FfmpegAudio(const fs::path& dv) {
    const fs::path raw = fs::path(folder) / "audio.raw";
    std::string output;
    // The output is interleaved left and right, and -y lets the next rate overwrite audio.raw.
    EXPECT_EQ(RunCommand("ffmpeg -v error -f dv -i " + dv.string() + " -vn -f s16le -ac 2 -y " + raw.string(), &output),
              0)
        << output;
    return Samples(ReadFile(raw));
  }
  std::string folder = MakeTestFolder("dvframes");
};

TEST_F(DvFramePeer, FfmpegReadsTheToneOfTheFrames) {
  for (DWORD rate : {48000u, 44100u, 32000u}) {
    SCOPED_TRACE(rate);
    const fs::path dv = fs::path(folder) / "tone.dv";
    std::ofstream out(dv, std::ios::binary);
    std::vector<BYTE> frame(DvFrameSize(true));
    // PAL has 25 frames a second, so a frame carries 1920, 1764 or 1280 samples for each channel.
    const int perFrame = int(rate / 25);
    for (LONG number = 0; number < 10; ++number) {
      DvFrameAudio audio;
      audio.rate = rate;
      // Both channels get the same value. The tone runs on across frames: at 48000, frame 3 starts
      // at sample 5760, so a lost or swapped frame shows up as a mismatch.
      for (int i = 0; i < perFrame; ++i)
        audio.samples.insert(audio.samples.end(), 2, DvTestTone(rate, number * perFrame + i));
      WriteDvFrame(audio, BYTE(number), frame.data());
      out.write(reinterpret_cast<const char*>(frame.data()), std::streamsize(frame.size()));
    }
    // Flushes the last frames to disk before ffmpeg opens the file.
    out.close();
    const std::vector<int16_t> heard = FfmpegAudio(dv);
    // Ten frames of two channels: 38400 values at 48000.
    ASSERT_EQ(heard.size(), std::size_t(2 * 10 * perFrame));
    for (std::size_t n = 0; n < heard.size() / 2; ++n) {
      ASSERT_EQ(heard[2 * n], DvTestTone(rate, LONG(n))) << "left sample " << n;
      ASSERT_EQ(heard[2 * n + 1], DvTestTone(rate, LONG(n))) << "right sample " << n;
    }
  }
}

TEST_F(DvFramePeer, TheReaderReadsTheAudioOfFramesFfmpegWrote) {
  const fs::path dv = fs::path(folder) / "ffmpeg.dv";
  std::string output;
  ASSERT_EQ(RunCommand("ffmpeg -v error -f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i "
                       "sine=frequency=440:sample_rate=48000 -ac 2 -t 1 -target pal-dv -y " + dv.string(),
                       &output),
            0)
      << output;
  const std::vector<BYTE> file = ReadFile(dv);
  // With a remainder, the last step of the loop would read past the end of the buffer.
  ASSERT_EQ(file.size() % DvFrameSize(true), 0u);
  std::vector<int16_t> read;
  for (std::size_t at = 0; at < file.size(); at += DvFrameSize(true)) {
    DvFrameAudio audio;
    ASSERT_TRUE(ReadDvFrame(file.data() + at, DvFrameSize(true), audio)) << "frame at " << at;
    EXPECT_EQ(audio.rate, 48000u);
    EXPECT_TRUE(audio.pal);
    read.insert(read.end(), audio.samples.begin(), audio.samples.end());
  }
  const std::vector<int16_t> heard = FfmpegAudio(dv);
  // Without this, two empty results would compare as equal below.
  ASSERT_FALSE(heard.empty());
  // Both are interleaved stereo in frame order, compared value for value without tolerance.
  EXPECT_EQ(read, heard);
}

}  // namespace
}  // namespace lvtest
