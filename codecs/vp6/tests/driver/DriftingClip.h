#pragma once
// The digest clip's pictures at any size: texture drifting right and down by a few pixels a frame,
// with a square crossing it; I420, top-down.

#include <cstdint>
#include <vector>

namespace vp6::test {

inline std::vector<std::uint8_t> DriftingClipPicture(int width, int height, int frame) {
  std::vector<std::uint8_t> picture(static_cast<std::size_t>(width) * height * 3 / 2);
  const int left = width / 16 + 9 * frame, right = left + width / 5;
  const int top = height / 4, bottom = top + height * 4 / 15;
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) {
      const int x = c - 3 * frame, y = r - 2 * frame;
      int value = (x * 7 + y * 5 + ((x * y) & 31) * 3) & 0xFF;
      if (c >= left && c < right && r >= top && r < bottom) value = 230 - (r + c) % 9;
      picture[static_cast<std::size_t>(r) * width + c] = static_cast<std::uint8_t>(value);
    }
  const int luma = width * height, chroma = luma / 4;
  for (int i = 0; i < chroma; ++i) {
    const int r = i / (width / 2), c = i % (width / 2);
    picture[luma + i] = static_cast<std::uint8_t>(100 + (r + frame) % 40);
    picture[luma + chroma + i] = static_cast<std::uint8_t>(150 - (c + 2 * frame) % 50);
  }
  return picture;
}

}  // namespace vp6::test
