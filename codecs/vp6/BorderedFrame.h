#pragma once
// A 4:2:0 frame of the coded size with a border on every side (48 luma, 24 chroma pixels for the
// reference frames), so that vectors may point past the picture's edges.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vp6 {

inline constexpr int kFrameBorder = 48;  // luma; chroma takes half

// Three planes of a picture without border: Y, U, V. Strides may be negative.
struct PlanarPicture {
  const std::uint8_t* plane[3] = {};
  int stride[3] = {};
};

struct BorderedFrame {
  int width = 0;  // coded luma size, multiples of 16
  int height = 0;
  int border = kFrameBorder;
  int stride[3] = {};
  std::uint8_t* origin[3] = {};  // first pixel of the border area (top-left)
  std::vector<std::uint8_t> buffer;

  void Allocate(int codedWidth, int codedHeight, int lumaBorder = kFrameBorder);
  int PlaneBorder(int p) const { return p == 0 ? border : border / 2; }
  int PlaneWidth(int p) const { return p == 0 ? width : width / 2; }
  int PlaneHeight(int p) const { return p == 0 ? height : height / 2; }
  // Row and column counted from the picture's first pixel (negative into the border).
  std::uint8_t* At(int p, int row, int column) {
    return origin[p] + static_cast<std::ptrdiff_t>(row + PlaneBorder(p)) * stride[p] + column + PlaneBorder(p);
  }
  const std::uint8_t* At(int p, int row, int column) const {
    return const_cast<BorderedFrame*>(this)->At(p, row, column);
  }
};

// Repeats the outer pixels of every plane over its border.
void ExtendBorders(BorderedFrame& frame);
// Copies the whole frame, border included (frames of one size).
void CopyFrame(const BorderedFrame& from, BorderedFrame& to);
// Writes a picture of the frame's size into the frame (border untouched).
void CopyPictureIntoFrame(const PlanarPicture& picture, BorderedFrame& frame);

}  // namespace vp6
