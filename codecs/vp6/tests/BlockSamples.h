#pragma once
// Random and extreme 8x8 blocks for comparing kernel members.

#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace vp6::test {

using Block16 = std::array<std::int16_t, 64>;

inline Block16 RandomBlock(std::mt19937& rng, int low, int high) {
  std::uniform_int_distribution<int> value(low, high);
  Block16 block;
  for (auto& v : block) v = static_cast<std::int16_t>(value(rng));
  return block;
}

// Flat, checkerboard, stripes, ramps and single spikes at both ends of [low, high].
inline std::vector<Block16> ExtremeBlocks(int low, int high) {
  std::vector<Block16> blocks;
  auto add = [&](auto valueAt) {
    Block16 block;
    for (int i = 0; i < 64; ++i) block[i] = static_cast<std::int16_t>(valueAt(i / 8, i % 8));
    blocks.push_back(block);
  };
  for (int v : {low, high, 0}) add([=](int, int) { return v; });
  add([=](int r, int c) { return (r + c) % 2 ? high : low; });
  add([=](int r, int) { return r % 2 ? high : low; });
  add([=](int, int c) { return c % 2 ? high : low; });
  add([=](int r, int) { return r < 4 ? high : low; });
  add([=](int, int c) { return c < 4 ? high : low; });
  add([=](int r, int c) { return low + (high - low) * (r * 8 + c) / 63; });
  for (int spike : {0, 7, 27, 63}) {
    add([=](int r, int c) { return r * 8 + c == spike ? high : 0; });
    add([=](int r, int c) { return r * 8 + c == spike ? low : 0; });
  }
  return blocks;
}

// Residual blocks (differences of two pictures) as the coder transforms them.
inline std::vector<Block16> ResidualBlocks(std::mt19937& rng, int randomCount) {
  std::vector<Block16> blocks = ExtremeBlocks(-255, 255);
  for (int i = 0; i < randomCount; ++i) blocks.push_back(RandomBlock(rng, -255, 255));
  return blocks;
}

}  // namespace vp6::test
