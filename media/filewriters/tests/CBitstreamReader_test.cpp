// The AudioSpecificConfig reader over a table of configurations: ours, hand-made ones with every
// signalling form, an ADTS header, refused object types, and ffmpeg's own.
#include "media/filewriters/CBitstreamReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "media/filewriters/tests/support/FlvTestTools.h"
#include "media/framework/AacConfig.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds configurations bit by bit, most significant first.
class Bits {
 public:
  // Appends the low `count` bits of `value`. Put(2, 5) and then Put(4, 4) give 00010 0100, that is
  // 0x12 and a second byte holding one bit so far. Unused low bits of the last byte stay zero.
  Bits& Put(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      // A new byte starts at every eighth bit, so back() always has a byte to work on.
      if (m_bits % 8 == 0) m_bytes.push_back(0);
      if ((value >> i) & 1u) m_bytes.back() |= uint8_t(0x80 >> (m_bits % 8));
      ++m_bits;
    }
    return *this;
  }
  Bytes bytes() const { return m_bytes; }

 private:
  Bytes m_bytes;
  int m_bits = 0;
};

// Runs the project's own config writer, so the table also checks that writer and reader agree.
Bytes Ours(int objectType, int rate, int channels, bool explicitSbr) {
  Bytes config(8);
  const int length = MakeAacAudioSpecificConfig(config.data(), int(config.size()), objectType, rate, channels,
                                                explicitSbr, false);
  // The 8 bytes are only working room; the reader must see the real length, or it would take the
  // padding for config bits.
  config.resize(std::size_t(length));
  return config;
}

// One table row. The odd values 11111 and 7 are what the test puts in beforehand, so finding them
// afterwards shows that nothing was stored.
struct Case {
  const char* what;
  Bytes config;
  bool accepted;
  uint32_t rate;      // what the sample entry takes; unchanged (11111) when refused
  uint16_t channels;  // unchanged (7) when refused or not mono or stereo
};

TEST(CBitstreamReader, ConfigurationTable) {
  // In the explicit SBR row, index 6 is the 24000 Hz core rate and index 3 the 48000 Hz output
  // rate, and the output rate is expected. Index 15 in the next row means that the rate itself
  // follows in 24 bits. The six-channel and program config rows are accepted but keep channels at
  // 7.
  const Case cases[] = {
      {"ours, LC 44100 stereo", Ours(2, 44100, 2, false), true, 44100, 2},
      {"ours, LC 22050 mono", Ours(2, 22050, 1, false), true, 22050, 1},
      {"ours, LC 8000 mono", Ours(2, 8000, 1, false), true, 8000, 1},
      {"ours, LC 48000 six channels", Ours(2, 48000, 6, false), true, 48000, 7},
      // With SBR the rate given is the output rate; the core runs at half of it.
      {"ours, SBR 44100 by the sync extension", Ours(2, 44100, 2, true), true, 44100, 2},
      {"explicit SBR", Bits().Put(5, 5).Put(6, 4).Put(2, 4).Put(3, 4).Put(2, 5).Put(0, 3).bytes(), true, 48000, 2},
      {"explicit frequency", Bits().Put(2, 5).Put(15, 4).Put(44100, 24).Put(1, 4).Put(0, 3).bytes(), true, 44100, 1},
      {"program config element",
       Bits().Put(2, 5).Put(3, 4).Put(0, 4).Put(0, 3)  // LC 48000, channels from the element
           .Put(0, 4).Put(1, 2).Put(3, 4).Put(1, 4).Put(0, 4).Put(0, 4).Put(0, 2).Put(0, 3).Put(0, 4)
           .Put(0, 1).Put(0, 1).Put(0, 1).Put(0x10, 5).Put(0, 3).Put(0, 8)
           .bytes(),
       true, 48000, 7},
      {"ADTS header", Bytes{0xFF, 0xF1, 0x50, 0x80, 0x02, 0x1F, 0xFC}, true, 44100, 2},
      {"CELP refused", Bits().Put(8, 5).Put(4, 4).Put(1, 4).Put(0, 3).bytes(), false, 11111, 7},
      {"TwinVQ refused", Bits().Put(7, 5).Put(4, 4).Put(1, 4).Put(0, 3).bytes(), false, 11111, 7},
      {"truncated", Bytes{0x12}, false, 11111, 7},
      {"empty", Bytes{}, false, 11111, 7},
  };
  for (const Case& c : cases) {
    // Names the row in any failure below, since all rows share the same checks.
    SCOPED_TRACE(c.what);
    CBitstreamReader reader(c.config.data(), c.config.size());
    CBitstreamReader::AudioConfig config;
    uint32_t rate = 11111;
    uint16_t channels = 7;
    ASSERT_EQ(reader.ReadAudioSpecificConfig(&config), c.accepted);
    // Apply runs only on accepted configs; a refused row must come through with both starting
    // values.
    if (c.accepted) CBitstreamReader::Apply(config, &rate, &channels);
    EXPECT_EQ(rate, c.rate);
    EXPECT_EQ(channels, c.channels);
  }
}

TEST(CBitstreamReader, ReadsPastTheEndAreFlagged) {
  const Bytes one{0xA5};
  CBitstreamReader reader(one.data(), one.size());
  // Bits come out most significant first: 0xA5 gives 0xA and leaves 4 bits.
  EXPECT_EQ(reader.ReadBits(4), 0xAu);
  EXPECT_EQ(reader.BitsLeft(), 4u);
  EXPECT_FALSE(reader.Overrun());
  // Asks for 8 bits with 4 left. The overrun flag must rise and BitsLeft must stop at 0 rather
  // than wrap; the value returned is not checked.
  reader.ReadBits(8);
  EXPECT_TRUE(reader.Overrun());
  EXPECT_EQ(reader.BitsLeft(), 0u);
}

// Needs an ffmpeg that can be run by name. It encodes a short sine tone for each case and checks
// the config that ffmpeg stored in the FLV file.
TEST(CBitstreamReaderPeer, ReadsFfmpegsConfiguration) {
  const std::string folder = lvtest::MakeTestFolder("ascpeer");
  const struct {
    const char* options;
    uint32_t rate;
    uint16_t channels;
  } cases[] = {{"-ar 44100 -ac 2", 44100, 2}, {"-ar 22050 -ac 1", 22050, 1}, {"-ar 48000 -ac 2", 48000, 2}};
  for (const auto& c : cases) {
    // All cases share one path; -y lets ffmpeg overwrite the file of the case before.
    const std::string path = folder + "/aac.flv";
    std::string output;
    ASSERT_EQ(lvtest::RunCommand("ffmpeg -v error -y -f lavfi -i sine=frequency=440 -t 0.2 -c:a aac " +
                                     std::string(c.options) + " -f flv " + path,
                                 &output),
              0)
        << output;
    Bytes config;
    // Tag type 8 is audio, and a second body byte of 0 marks the AAC sequence header, whose config
    // starts at the third byte. The size test comes first so that body[1] exists. If several tags
    // match, the last one wins.
    for (const lvtest::FlvTag& tag : lvtest::ReadFlvTags(path))
      if (tag.type == 8 && tag.body.size() > 2 && tag.body[1] == 0) config.assign(tag.body.begin() + 2, tag.body.end());
    ASSERT_FALSE(config.empty());
    CBitstreamReader reader(config.data(), config.size());
    CBitstreamReader::AudioConfig parsed;
    ASSERT_TRUE(reader.ReadAudioSpecificConfig(&parsed)) << c.options;
    // Both start at 0, which no case expects, so Apply has to set each of them.
    uint32_t rate = 0;
    uint16_t channels = 0;
    CBitstreamReader::Apply(parsed, &rate, &channels);
    EXPECT_EQ(rate, c.rate);
    EXPECT_EQ(channels, c.channels);
  }
  // Reached only when every ASSERT held; a failed one returns early and leaves the folder behind.
  std::filesystem::remove_all(folder);
}

}  // namespace
