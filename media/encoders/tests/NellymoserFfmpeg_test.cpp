// Our Nellymoser packets against ffmpeg's Nellymoser decoder and encoder, through FLV files.
#include <gtest/gtest.h>

#include <filesystem>

#include "media/encoders/tests/support/NellymoserTestSignals.h"
#include "media/filewriters/FlvFileWriter.h"
#include "media/filewriters/tests/support/FlvTestTools.h"

namespace lvtest {
namespace {

// Checks our codec against ffmpeg in both directions. Our packets are written to an FLV file that
// the ffmpeg tools identify and decode; ffmpeg's packets are cut out of its FLV tags and decoded
// by us. Either way the result is compared with the source signal by signal-to-noise ratio at the
// best matching delay, for four sample rates and two signals. The ffmpeg and ffprobe commands must
// be available. Wide turns each char into one UTF-16 unit, which is right for ASCII paths.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The FLV audio tag's first byte as the multiplexer forms it: codec 5 at 8000 Hz, else 6; the
// rate code; 16-bit mono.
uint8_t AudioFlags(int rate) {
  const uint8_t codec = rate == 8000 ? 0x50 : 0x60;
  const uint8_t rateCode = rate == 44100 ? 3 : rate == 22050 ? 2 : rate == 11025 ? 1 : 0;
  // 44100 Hz gives 0x60 | 3 << 2 | 0x02 = 0x6E, and 8000 Hz gives 0x52. A rate outside the four
  // falls through to rate code 0.
  return uint8_t(codec | rateCode << 2 | 0x02);
}

// Writes one tag per 64-byte packet. The packets must have a whole multiple of 64 bytes, because
// the loop would take a partial last packet as a full one and read past the end.
void WriteNellymoserFlv(const std::string& path, const std::vector<uint8_t>& packets, int rate) {
  FlvFileWriter writer;
  ASSERT_EQ(writer.Open(Wide(path).c_str()), S_OK);
  FileInfo info{};
  info.audioPresent = true;
  writer.Configure(&info);
  for (size_t p = 0; p * 64 < packets.size(); ++p) {
    std::vector<uint8_t> body{AudioFlags(rate)};
    body.insert(body.end(), packets.begin() + p * 64, packets.begin() + (p + 1) * 64);
    // The time in milliseconds is worked out afresh from the packet number, so the cut-off
    // fractions do not add up: at 44100 Hz packet 1 is at 5 and packet 100 at 580.
    ASSERT_EQ(writer.WritePacket(1, 3, body.data(), uint32_t(body.size()), uint32_t(p * 256 * 1000 / rate)), S_OK);
  }
  // The file must be finished before another program opens it.
  writer.Close();
}

class NellymoserFfmpegTest : public ::testing::Test {
 protected:
  NellymoserFfmpegTest() : folder(MakeTestFolder("nellymoserffmpeg")) {}
  ~NellymoserFfmpegTest() override { std::filesystem::remove_all(folder); }

  struct Signal {
    const char* what;
    std::vector<int16_t> pcm;
    double floorDb;
  };
  static std::vector<Signal> Signals(int rate) {
    const int samples = 256 * 160;
    // A twentieth of the rate gives 20 samples per period at any rate: 2205 Hz at 44100, 400 Hz at
    // 8000. The codec so sees the same tone each time.
    return {{"tone", Tone(samples, rate / 20.0, rate, 12000), 20.0},
            {"band-limited noise", BandLimitedNoise(samples, 9), 6.0}};
  }

  std::string folder;
};

TEST_F(NellymoserFfmpegTest, FfmpegDecodesOurPackets) {
  for (const int rate : {44100, 22050, 11025, 8000}) {
    for (const Signal& signal : Signals(rate)) {
      // The names are reused for each signal and rate, which is why ffmpeg is run with -y to
      // overwrite.
      const std::string flv = folder + "/ours.flv", raw = folder + "/decoded.raw";
      WriteNellymoserFlv(flv, EncodeAll(signal.pcm), rate);
      std::string output;
      ASSERT_EQ(RunCommand("ffprobe -v error -show_entries stream=codec_name,sample_rate -of csv=p=0 " + flv, &output), 0);
      EXPECT_EQ(output, "nellymoser," + std::to_string(rate) + "\n") << rate;
      // -xerror makes ffmpeg exit with an error when decoding goes wrong, so the exit code covers
      // damaged packets and not just the container.
      ASSERT_EQ(RunCommand("ffmpeg -v error -xerror -y -i " + flv + " -f s16le -ac 1 " + raw, &output), 0) << output;
      const std::vector<int16_t> decoded = ReadRaw(raw);
      // The delay is searched for rather than fixed, as the other decoder need not start at the
      // same sample as ours.
      const double snr = SnrDb(signal.pcm, decoded, BestDelay(signal.pcm, decoded));
      EXPECT_GT(snr, signal.floorDb) << signal.what << " at " << rate;
      std::printf("ffmpeg decodes ours, %s at %d Hz: %.1f dB\n", signal.what, rate, snr);
    }
  }
}

TEST_F(NellymoserFfmpegTest, WeDecodeFfmpegsPackets) {
  for (const int rate : {44100, 22050, 11025, 8000}) {
    for (const Signal& signal : Signals(rate)) {
      const std::string raw = folder + "/source.raw", flv = folder + "/theirs.flv";
      WriteRaw(raw, signal.pcm);
      std::string output;
      ASSERT_EQ(RunCommand("ffmpeg -v error -y -f s16le -ar " + std::to_string(rate) + " -ac 1 -i " + raw +
                               " -c:a nellymoser -f flv " + flv,
                           &output),
                0)
          << output;
      std::vector<uint8_t> packets;
      for (const FlvTag& tag : ReadFlvTags(flv)) {
        // Type 8 is audio in FLV; script and other tags are passed over.
        if (tag.type != 8) continue;
        // One flags byte comes before the packets, and a tag may carry several. An empty body
        // fails here too, since 0 - 1 wraps to a value with remainder 63.
        ASSERT_EQ((tag.body.size() - 1) % 64, 0u);
        packets.insert(packets.end(), tag.body.begin() + 1, tag.body.end());
      }
      const std::vector<int16_t> decoded = DecodeAll(packets);
      const double snr = SnrDb(signal.pcm, decoded, BestDelay(signal.pcm, decoded));
      EXPECT_GT(snr, signal.floorDb) << signal.what << " at " << rate;
      std::printf("we decode ffmpeg's, %s at %d Hz: %.1f dB\n", signal.what, rate, snr);
    }
  }
}

}  // namespace
}  // namespace lvtest
