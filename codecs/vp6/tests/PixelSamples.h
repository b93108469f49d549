#pragma once
// 8x8 pixel areas inside a larger picture, for kernels that take a pointer and a stride.

#include <cstdint>
#include <random>
#include <vector>

namespace vp6::test {

struct PixelArea {
  static constexpr int kStride = 40;  // wider than a block, so row steps are tested
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kStride * 12);
  std::uint8_t* Block() { return pixels.data() + 2 * kStride + 5; }  // unaligned on purpose
};

inline PixelArea RandomArea(std::mt19937& rng) {
  PixelArea area;
  std::uniform_int_distribution<int> value(0, 255);
  for (auto& p : area.pixels) p = static_cast<std::uint8_t>(value(rng));
  return area;
}

// Random pictures plus all-black, all-white and a black/white checkerboard.
inline std::vector<PixelArea> PixelAreas(std::mt19937& rng, int randomCount) {
  std::vector<PixelArea> areas;
  for (int pattern = 0; pattern < 3; ++pattern) {
    PixelArea area;
    for (std::size_t i = 0; i < area.pixels.size(); ++i)
      area.pixels[i] = pattern == 0 ? 0 : pattern == 1 ? 255 : ((i + i / PixelArea::kStride) % 2 ? 255 : 0);
    areas.push_back(area);
  }
  for (int i = 0; i < randomCount; ++i) areas.push_back(RandomArea(rng));
  return areas;
}

}  // namespace vp6::test
