// The coded bytes of a fixed clip at three settings (serial; sliced with the noise filter; two
// sliced streams) against digests recorded from the encoder: how the parallel work is run must
// never change what it codes. The settings keep the analysis off its real-time budget, which
// follows measured times.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "codecs/vp6/tests/driver/DriftingClip.h"
#include "codecs/vp6/tests/driver/DriverTestSupport.h"
#include "media/filters/CpuFeatures.h"

namespace vp6::test {
namespace {

constexpr int kWidth = 320, kHeight = 240, kFrames = 16;

std::uint64_t Fnv1a(std::uint64_t hash, const std::vector<std::uint8_t>& bytes) {
  for (std::uint8_t b : bytes) hash = (hash ^ b) * 0x100000001B3ull;
  return hash;
}

struct Setting {
  const char* name;
  int streams, partitions, noise, quickCompress;
  std::vector<std::uint64_t> digests;  // one per stream
};

// One digest per stream over every coded frame's length and bytes.
std::vector<std::uint64_t> CodeDigests(const Setting& setting) {
  const DWORD_PTR id = OpenCodec();
  if (id == 0) return {};
  std::vector<std::uint8_t> record = FilterRecord(kWidth, kHeight, setting.streams, setting.partitions);
  for (int s = 0; s < setting.streams; ++s) PutWord(record, 28 + 4 * s, 400 - 150 * s);
  PutWord(record, 140, setting.noise);
  PutWord(record, 172, setting.quickCompress);
  std::vector<std::uint64_t> digests(static_cast<std::size_t>(setting.streams), 0xCBF29CE484222325ull);
  if (SetState(id, record) > 0) {
    const BITMAPINFOHEADER input = Header(kWidth, kHeight, MakeFourCC('I', '4', '2', '0'), 12);
    if (Send(id, ICM_COMPRESS_BEGIN, P(&input), 0) == 0) {
      CompressCall call(input, setting.streams);
      for (int f = 0; f < kFrames; ++f) {
        const std::vector<std::uint8_t> picture = DriftingClipPicture(kWidth, kHeight, f);
        if (call.Run(id, picture.data(), f == 10 ? AVIIF_KEYFRAME : 0) != 0) {
          digests.clear();
          break;
        }
        for (int s = 0; s < setting.streams; ++s) {
          const std::vector<std::uint8_t> frame = call.Frame(s);
          EXPECT_FALSE(frame.empty()) << setting.name << ", stream " << s << ", frame " << f;
          const std::uint32_t size = static_cast<std::uint32_t>(frame.size());
          digests[s] = Fnv1a(digests[s], {std::uint8_t(size), std::uint8_t(size >> 8), std::uint8_t(size >> 16)});
          digests[s] = Fnv1a(digests[s], frame);
        }
      }
      Send(id, ICM_COMPRESS_END);
    } else {
      digests.clear();
    }
  } else {
    digests.clear();
  }
  CloseCodec(id);
  return digests;
}

const Setting kSettings[] = {
    {"serial", 1, 1, 0, -999, {0x2c8a9195f3f6a982}},
    {"four slices, noise filter", 1, 4, 3, 0, {0xd39ce86fce0ced21}},
    {"two streams, two slices each", 2, 4, 2, 3, {0xcdf46ec1a2bb46f0, 0x3fcbfb1f04b0268f}},
};

void ExpectRecordedDigests() {
  for (const Setting& setting : kSettings) {
    const std::vector<std::uint64_t> digests = CodeDigests(setting);
    ASSERT_EQ(digests.size(), setting.digests.size()) << setting.name;
    for (std::size_t s = 0; s < digests.size(); ++s)
      EXPECT_EQ(digests[s], setting.digests[s]) << setting.name << ", stream " << s << std::hex << ": 0x" << digests[s];
  }
}

TEST(Vp6StreamDigest, FixedClipCodesToTheRecordedBytes) { ExpectRecordedDigests(); }

// The searches' early exits and the quantiser's short cut live only in the SIMD members: the
// plain members must choose and code exactly the same.
TEST(Vp6StreamDigest, PlainMembersCodeTheSameBytes) {
  ryxds::OverrideSimdSupport(ryxds::SimdMode::Plain);
  ExpectRecordedDigests();
  ryxds::OverrideSimdSupport(ryxds::SimdMode::Environment);
}

}  // namespace
}  // namespace vp6::test
