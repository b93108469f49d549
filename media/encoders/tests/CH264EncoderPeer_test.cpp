// CH264Encoder over the x264 layer, checked by ffmpeg and ffprobe.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/encoders/AvcDecoderConfiguration.h"
#include "media/encoders/CH264Encoder.h"
#include "media/encoders/testsupport/SyntheticVideo.h"
#include "media/filewriters/tests/support/FlvTestTools.h"

namespace ryxds {
namespace {

// Profile index 0 is expected to give Baseline (66) and 1 to give Main (77). The level is the
// value passed to SetLevel, which for 16 differs from the level byte expected in the stream.
struct Case {
  const char* fourcc;
  int width;
  int height;
  int profileIndex;
  int level;
};

struct Encoded {
  std::vector<std::vector<std::uint8_t>> configurations;  // each with its 4 leading zero bytes
  std::vector<std::vector<std::uint8_t>> slices;          // each with its 4-byte length
  // One entry per configuration: true when no slice had arrived since the current Open.
  std::vector<bool> configurationFirst;
  std::vector<std::vector<std::uint8_t>> pictures;        // reconstructed, in I420
};

class Collector {
 public:
  void OnChunk(tUIDAndConfRecord id, const tCallbackInfo& info) {
    // The chunk carries only a pointer and a count, so the bytes are copied to be kept beyond the
    // callback.
    std::vector<std::uint8_t> bytes(info.data, info.data + info.byteCount);
    if (id.isConfiguration) {
      encoded.configurationFirst.push_back(encoded.slices.size() == sliceCountAtOpen);
      encoded.configurations.push_back(bytes);
    } else {
      encoded.slices.push_back(bytes);
    }
  }
  Encoded encoded;
  // EncodeRun sets this before each Open; without it, the second configuration would be compared
  // with a slice count of 0 and seem late.
  std::size_t sliceCountAtOpen = 0;
  // Holds a pointer to this object, so a Collector must stay in place and outlive the encoder
  // using it. The test declares it before the encoder, which is therefore destroyed first.
  quenmark::functor::MemFunHandler<Collector, void(tUIDAndConfRecord, const tCallbackInfo&)> handler{
      this, &Collector::OnChunk};
};

FOURCC Code(const char* f) {
  return MakeFourCC(f[0], f[1], f[2], f[3]);
}

constexpr int kFrames = 24;

// Encodes kFrames pictures between one Open and Close. The ASSERT macros only return from this
// function, which is why the caller wraps it in ASSERT_NO_FATAL_FAILURE.
void EncodeRun(CH264Encoder& encoder, Collector& c, const Case& k, int firstFrame) {
  c.sliceCountAtOpen = c.encoded.slices.size();
  ASSERT_EQ(S_OK, encoder.Open());
  // Reconstructed pictures are requested in I420 whatever the input format, which lets them be
  // compared with ffmpeg's yuv420p output later.
  ASSERT_EQ(S_OK, encoder.AllocatePictureSlots(MakeFourCC('I', '4', '2', '0')));
  std::vector<std::uint8_t> preview(encoder.PictureSize());
  for (int i = 0; i < kFrames; ++i) {
    const auto frame = lvtest::SyntheticFrame(Code(k.fourcc), k.width, k.height, firstFrame + i);
    // Goes in as the buffer's capacity and comes back as the bytes written, so it is reset for
    // every frame. Zero means no picture came out of this call, so there can be fewer pictures
    // than frames.
    std::int32_t length = static_cast<std::int32_t>(preview.size());
    ASSERT_EQ(S_OK, encoder.EncodeFrame(frame.data(), k.width, k.height, Code(k.fourcc), preview.data(), &length));
    if (length > 0) c.encoded.pictures.push_back(preview);
  }
  encoder.Close();
}

// Rebuilds a playable stream from the first configuration record and all slices: sequence sets,
// picture sets, then slices, each behind a four-byte start code. At least one configuration is
// needed, or at(0) throws.
std::vector<std::uint8_t> AnnexB(const Encoded& e) {
  std::vector<std::uint8_t> out;
  const std::vector<std::uint8_t>& record = e.configurations.at(0);
  // Skips the 4 leading zero bytes and the first 5 bytes of the record, landing on the sequence
  // set count.
  std::size_t at = 4 + 5;
  // Captures the position by reference, so each call goes on where the previous one stopped.
  const auto copySets = [&](int count) {
    for (int i = 0; i < count; ++i) {
      // A big-endian two-byte length comes before each set: 0x00 0x0A means 10 bytes follow.
      const std::size_t length = std::size_t{record[at]} << 8 | record[at + 1];
      out.insert(out.end(), {0, 0, 0, 1});
      out.insert(out.end(), record.begin() + at + 2, record.begin() + at + 2 + length);
      at += 2 + length;
    }
  };
  // The upper three bits are not part of the count: 0xE1 gives 1. The increment is done before the
  // call body runs, so copying starts at the first length.
  copySets(record[at++] & 0x1F);
  copySets(record[at++]);
  for (const auto& slice : e.slices) {
    out.insert(out.end(), {0, 0, 0, 1});
    // The start code takes the place of the slice's four-byte length.
    out.insert(out.end(), slice.begin() + 4, slice.end());
  }
  return out;
}

std::string Probe(const std::string& path, const std::string& entries) {
  std::string out;
  // With -count_frames ffprobe decodes the stream, which is what fills in nb_read_frames.
  EXPECT_EQ(0, lvtest::RunCommand("ffprobe -v error -select_streams v:0 -count_frames -show_entries " + entries +
                                      " -of default=nw=1 '" + path + "'",
                                  &out));
  return out;
}

void PrintTo(const Case& k, std::ostream* os) {
  *os << k.fourcc << " " << k.width << "x" << k.height << " profile " << k.profileIndex << " level " << k.level;
}

class CH264EncoderPeer : public ::testing::TestWithParam<Case> {};

TEST_P(CH264EncoderPeer, EncodesAStreamFfmpegDecodesAndReconstructsItsPictures) {
  const Case k = GetParam();
  Collector c;
  CH264Encoder encoder(0, c.handler);
  ASSERT_EQ(S_OK, encoder.SetProfile(k.profileIndex));
  encoder.SetLevel(k.level);
  encoder.SetOutputSize(k.width, k.height);
  encoder.SetFrameRate(25.0);
  encoder.SetKeyFrameInterval(12);
  encoder.SetBitRate(k.width * k.height / 200);
  ASSERT_NO_FATAL_FAILURE(EncodeRun(encoder, c, k, 0));
  // Saved now because the second run adds its pictures to the same list.
  const std::size_t firstRunPictures = c.encoded.pictures.size();
  // Reopens the same encoder with unchanged settings and later frames, to show that Close leaves
  // it usable and that the configuration comes out again.
  ASSERT_NO_FATAL_FAILURE(EncodeRun(encoder, c, k, kFrames));
  const Encoded& e = c.encoded;

  ASSERT_EQ(2u, e.configurations.size());  // one per Open, each before that Open's first slice
  EXPECT_EQ(std::vector<bool>({true, true}), e.configurationFirst);
  EXPECT_EQ(e.configurations[0], e.configurations[1]);
  const std::vector<std::uint8_t>& record = e.configurations[0];
  ASSERT_GT(record.size(), 11u);
  EXPECT_EQ(std::vector<std::uint8_t>({0, 0, 0, 0, 1}), std::vector<std::uint8_t>(record.begin(), record.begin() + 5));
  EXPECT_EQ(k.profileIndex ? 77 : 66, record[5]);
  // Level 16 is expected as 11 in the record; the other levels are written as they are.
  const int levelByte = k.level == 16 ? 11 : k.level;
  EXPECT_EQ(levelByte, record[7]);
  // The low two bits hold the length size minus one, so 3 matches the four-byte lengths in front
  // of the slices.
  EXPECT_EQ(0xFF, record[8]);
  EXPECT_EQ(0xE1, record[9]);  // byte 5 of the record: one sequence parameter set

  // One slice per frame, 48 in all, so frames held back for reordering must also have come out by
  // the time Close returns.
  ASSERT_EQ(2u * kFrames, e.slices.size());
  for (const auto& slice : e.slices) {
    ASSERT_GT(slice.size(), 5u);
    // The prefix is big-endian and does not count itself: 00 00 01 00 belongs to a chunk of 260
    // bytes.
    EXPECT_EQ(slice.size() - 4, std::uint32_t{slice[0]} << 24 | slice[1] << 16 | slice[2] << 8 | slice[3]);
    // Type 1 is a slice of a non-IDR picture and 5 of an IDR picture; parameter sets must not
    // appear here.
    const int type = slice[4] & 0x1F;
    EXPECT_TRUE(type == 1 || type == 5) << type;
  }

  // The stream of the first Open, as Annex B.
  Encoded first = e;
  // Slices are stored in arrival order, so the first 24 belong to the first Open.
  first.slices.resize(kFrames);
  const std::string folder = lvtest::MakeTestFolder("CH264EncoderPeer");
  const std::string path = folder + "/stream.264";
  const std::vector<std::uint8_t> annexB = AnnexB(first);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before ffmpeg reads it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(annexB.data()), annexB.size());
  std::string out;
  // With -xerror a decoding error ends ffmpeg with a failure code, and 2>&1 brings its message
  // into the test output.
  EXPECT_EQ(0, lvtest::RunCommand("ffmpeg -nostdin -v error -xerror -f h264 -i '" + path + "' -f null - 2>&1", &out))
      << out;
  const std::string probed = Probe(path, "stream=profile,level,width,height,nb_read_frames");
  EXPECT_NE(std::string::npos, probed.find(k.profileIndex ? "profile=Main" : "profile=Constrained Baseline")) << probed;
  EXPECT_NE(std::string::npos, probed.find("level=" + std::to_string(levelByte))) << probed;
  EXPECT_NE(std::string::npos, probed.find("width=" + std::to_string(k.width))) << probed;
  EXPECT_NE(std::string::npos, probed.find("height=" + std::to_string(k.height))) << probed;
  EXPECT_NE(std::string::npos, probed.find("nb_read_frames=" + std::to_string(kFrames))) << probed;
  const std::string types = Probe(path, "frame=pict_type");
  // Works both ways: Main must contain B pictures and Baseline must not.
  EXPECT_EQ(k.profileIndex == 1, types.find("pict_type=B") != std::string::npos) << types;

  // Reconstructed pictures: in submission order, equal to the decoder's frames.
  const std::string yuv = folder + "/decoded.yuv";
  ASSERT_EQ(0, lvtest::RunCommand("ffmpeg -nostdin -v error -f h264 -i '" + path +
                                      "' -f rawvideo -pix_fmt yuv420p -y '" + yuv + "' 2>&1",
                                  &out))
      << out;
  std::ifstream in(yuv, std::ios::binary);
  const std::vector<std::uint8_t> decoded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A full luma plane and two quarter-size chroma planes: 640x480 gives 460800 bytes.
  const std::size_t pictureSize = static_cast<std::size_t>(k.width) * k.height * 3 / 2;
  ASSERT_EQ(kFrames * pictureSize, decoded.size());
  // Pictures may lag behind the input, so the run need not return all 24, but at least 12 must be
  // there for the comparison to mean something.
  ASSERT_GE(firstRunPictures, static_cast<std::size_t>(kFrames / 2));
  for (std::size_t i = 0; i < firstRunPictures; ++i) {
    ASSERT_EQ(0, std::memcmp(decoded.data() + i * pictureSize, e.pictures[i].data(), pictureSize)) << "picture " << i;
  }
}

// Each pixel format runs once at each size and once in each profile.
INSTANTIATE_TEST_SUITE_P(FormatsSizesProfiles, CH264EncoderPeer,
                         ::testing::Values(Case{"I420", 640, 480, 0, 30}, Case{"I420", 320, 240, 1, 31},
                                           Case{"YV12", 640, 480, 1, 30}, Case{"YV12", 320, 240, 0, 16},
                                           Case{"YUYV", 640, 480, 0, 31}, Case{"YUYV", 320, 240, 1, 21}),
                         [](const auto& info) {
                           const Case& k = info.param;
                           // GoogleTest needs unique names of letters, digits and underscores,
                           // such as I420_640x480_Baseline. The level is not part of the name, so
                           // cases differing only in level would clash.
                           return std::string(k.fourcc) + "_" + std::to_string(k.width) + "x" +
                                  std::to_string(k.height) + (k.profileIndex ? "_Main" : "_Baseline");
                         });

}  // namespace
}  // namespace ryxds
