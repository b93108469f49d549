#pragma once
// The post-processing record of one decoder: the level and quantizer index of the frame in hand,
// the block activity table, the work area the deblock table (or the SIMD limit vectors) is built
// in, and the added noise's table and random numbers.

#include <array>
#include <cstdint>
#include <vector>

namespace vp6 {

inline constexpr int kPostQuantizers = 64;
inline constexpr int kPostWorkEntries = 512;  // 2048 bytes

// Edge limit of the deblock filters by quantizer index.
using PostTable = std::array<std::int32_t, kPostQuantizers>;
extern const PostTable PostDeblockLimits;
extern const PostTable PostDeringWeightLimits;
extern const PostTable PostDeringNegativeWeights;
// Flatness limit: DC dequantisation entry / 2 + 2.
const std::int32_t* PostFlatLimits();

// The run-time library's rand() as one generator per decoder: decoders share nothing, and tests
// seed it to get the same noise again. Values 0..32767.
class PostRandom {
 public:
  explicit PostRandom(std::uint32_t seed = 1) : state_(seed) {}
  void Seed(std::uint32_t seed) { state_ = seed; }
  int Next() {
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<int>((state_ >> 16) & 0x7FFF);
  }

 private:
  std::uint32_t state_;
};

struct PostProcessRecord {
  int level = 0;  // the post-processing level of this frame
  int q = 0;      // the decoder's smoothed quantizer index, 0..63
  std::vector<std::int32_t> activity;  // luma blocks, then U, then V
  const std::int32_t* deblockTable = nullptr;  // entry 0 of a table indexed -256..255
  alignas(32) std::int32_t work[kPostWorkEntries] = {};
  std::int8_t noiseTable[256] = {};
  int noiseLevel = -1;  // the level the table was built for (none yet)
  std::vector<std::int8_t> noiseBuffer;
  PostRandom random;
};

}  // namespace vp6
