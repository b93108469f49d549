/*
 * Builds a picture purely from its arguments, so the same call gives the same bytes. Shared
 * lambdas compute the samples for the packed and planar layouts; luma also advances the noise
 * state, so its values depend on the order of the calls.
 */
#include "SyntheticVideo.h"

#include <cstring>

namespace lvtest {

namespace {

std::uint8_t Noise(std::uint32_t& state) {
  // The top bits are taken because the low bits of such a generator repeat after short periods.
  state = state * 1664525u + 1013904223u;
  return static_cast<std::uint8_t>(state >> 29);  // 0..7
}

}  // namespace

std::vector<std::uint8_t> SyntheticFrame(FOURCC fourcc, int width, int height, int index) {
  std::uint32_t state = 0x9E3779B9u ^ static_cast<std::uint32_t>(index);
  // Chroma has half the size each way. Both dimensions must be at least 2, since cw and ch are
  // divisors below.
  const int cw = width / 2;
  const int ch = height / 2;
  const auto luma = [&](int x, int y) {
    // At (160, 120) of frame 0 in 320x240 this is 100 + 20 + noise, so 120 to 127. Larger sums
    // wrap at 256.
    return static_cast<std::uint8_t>(((x + 3 * index) * 200 / width + (y + index) * 40 / height + Noise(state)) & 0xFF);
  };
  const auto cb = [&](int x, int y) { return static_cast<std::uint8_t>(96 + (x + index) * 64 / cw + y * 8 / ch); };
  const auto cr = [&](int x, int y) { return static_cast<std::uint8_t>(160 - (y + index) * 64 / ch + x * 8 / cw); };
  if (fourcc == MakeFourCC('Y', 'U', 'Y', 'V')) {
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(width) * height * 2);
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = frame.data() + static_cast<std::size_t>(y) * width * 2;
      for (int x = 0; x < width; x += 2) {
        row[2 * x] = luma(x, y);
        // y / 2 gives two rows the same chroma, matching the planar formats.
        row[2 * x + 1] = cb(x / 2, y / 2);
        row[2 * x + 2] = luma(x + 1, y);
        row[2 * x + 3] = cr(x / 2, y / 2);
      }
    }
    return frame;
  }
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(width) * height + 2 * static_cast<std::size_t>(cw) * ch);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) frame[static_cast<std::size_t>(y) * width + x] = luma(x, y);
  }
  std::uint8_t* u = frame.data() + static_cast<std::size_t>(width) * height;
  std::uint8_t* v = u + static_cast<std::size_t>(cw) * ch;
  // YV12 stores the V plane first, so only the plane pointers change places.
  if (fourcc == MakeFourCC('Y', 'V', '1', '2')) std::swap(u, v);
  for (int y = 0; y < ch; ++y) {
    for (int x = 0; x < cw; ++x) {
      u[y * cw + x] = cb(x, y);
      v[y * cw + x] = cr(x, y);
    }
  }
  return frame;
}

}  // namespace lvtest
