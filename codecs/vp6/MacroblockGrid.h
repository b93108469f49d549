#pragma once
// The bordered macroblock grid of a frame (three macroblocks of border on every side): the
// five-word macroblock records and the per-frame mode and vector maps.

#include <cstdint>
#include <vector>

namespace vp6 {

inline constexpr int kGridBorder = 3;
inline constexpr int kRecordWords = 5;

struct MotionVector {
  std::int16_t x = 0;  // quarter-pel luma units
  std::int16_t y = 0;
  friend bool operator==(const MotionVector&, const MotionVector&) = default;
};

struct MacroblockGrid {
  int rows = 0;     // bordered
  int columns = 0;  // bordered
  // Word 0: mode bits 1-4, x bits 5-12, y bits 13-20. Words 1-4 (four-vector sub-blocks in raster
  // order): mode bits 0-3, x bits 4-11, y bits 12-19. Vectors are 8-bit two's complement.
  std::vector<std::uint32_t> records;
  std::vector<std::uint8_t> modeMap;
  std::vector<MotionVector> vectorMap;

  // Sizes for coded macroblock rows and columns; every mode becomes intra.
  void Resize(int codedRows, int codedColumns);
  int Index(int row, int column) const { return row * columns + column; }
  int CodedRows() const { return rows - 2 * kGridBorder; }
  int CodedColumns() const { return columns - 2 * kGridBorder; }
};

inline std::int16_t SignedByte(std::uint32_t word, int shift) {
  return static_cast<std::int8_t>(static_cast<std::uint8_t>(word >> shift));
}
inline std::uint32_t SubblockWord(int mode, MotionVector v) {
  return static_cast<std::uint32_t>(mode & 15) | (static_cast<std::uint32_t>(v.x & 0xFF) << 4) |
         (static_cast<std::uint32_t>(v.y & 0xFF) << 12);
}
inline int SubblockMode(std::uint32_t word) { return static_cast<int>(word & 15); }
inline MotionVector SubblockVector(std::uint32_t word) { return {SignedByte(word, 4), SignedByte(word, 12)}; }
// Sets mode and vector in word 0, leaving its other bits as they are.
inline std::uint32_t WithMacroblockMode(std::uint32_t word, int mode, MotionVector v) {
  word &= ~0x1FFFFEu;
  return word | (static_cast<std::uint32_t>(mode & 15) << 1) | (static_cast<std::uint32_t>(v.x & 0xFF) << 5) |
         (static_cast<std::uint32_t>(v.y & 0xFF) << 13);
}

}  // namespace vp6
