/*
 * Lays out three bordered planes in one buffer and fills them: a picture is copied into the
 * middle, then its outer pixels are spread outwards. Allocate must run first, since the other
 * functions rely on its pointers and sizes.
 */
#include "codecs/vp6/BorderedFrame.h"

#include <algorithm>
#include <cstring>

namespace vp6 {

void BorderedFrame::Allocate(int codedWidth, int codedHeight, int lumaBorder) {
  width = codedWidth;
  height = codedHeight;
  border = lumaBorder;
  // A width of 352 with border 48 gives a luma stride of 448 and a chroma stride of 224.
  stride[0] = width + 2 * border;
  stride[1] = stride[2] = stride[0] / 2;
  const std::size_t lumaSize = static_cast<std::size_t>(stride[0]) * (height + 2 * border);
  const std::size_t chromaSize = static_cast<std::size_t>(stride[1]) * (height / 2 + border);
  // Two luma lines past the planes, as the frame record lays them out.
  buffer.assign(lumaSize + 2 * chromaSize + 2 * static_cast<std::size_t>(stride[0]), 0);
  // These point into this frame's own buffer, so another Allocate may leave older pixel pointers
  // dangling.
  origin[0] = buffer.data();
  origin[1] = origin[0] + lumaSize;
  origin[2] = origin[1] + chromaSize;
}

void ExtendBorders(BorderedFrame& frame) {
  for (int p = 0; p < 3; ++p) {
    const int n = frame.PlaneBorder(p);
    const int w = frame.PlaneWidth(p);
    const int h = frame.PlaneHeight(p);
    for (int row = 0; row < h; ++row) {
      std::uint8_t* line = frame.At(p, row, 0);
      std::memset(line - n, line[0], n);
      std::memset(line + w, line[w - 1], n);
    }
    // Whole lines, side borders included, are copied up and down, so the sides must be filled
    // first for the corners to come out right.
    const std::size_t rowBytes = static_cast<std::size_t>(w + 2 * n);
    const std::uint8_t* first = frame.At(p, 0, -n);
    const std::uint8_t* last = frame.At(p, h - 1, -n);
    for (int k = 1; k <= n; ++k) {
      std::memcpy(frame.At(p, -k, -n), first, rowBytes);
      std::memcpy(frame.At(p, h - 1 + k, -n), last, rowBytes);
    }
  }
}

void CopyFrame(const BorderedFrame& from, BorderedFrame& to) {
  // Copies bytes but leaves the origins of the target alone; its buffer must already be as large
  // as the source's.
  std::copy(from.buffer.begin(), from.buffer.end(), to.buffer.begin());
}

void CopyPictureIntoFrame(const PlanarPicture& picture, BorderedFrame& frame) {
  for (int p = 0; p < 3; ++p) {
    const int w = frame.PlaneWidth(p);
    for (int row = 0; row < frame.PlaneHeight(p); ++row)
      std::memcpy(frame.At(p, row, 0), picture.plane[p] + static_cast<std::ptrdiff_t>(row) * picture.stride[p], w);
  }
}

}  // namespace vp6
