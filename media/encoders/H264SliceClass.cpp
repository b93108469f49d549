#include "media/encoders/H264SliceClass.h"

namespace ryxds {

namespace {

// Unsigned Exp-Golomb values from a byte run; reads past the end as zero bits, which ends any
// value with a run of leading zeros too long to be real.
class GolombReader {
 public:
  GolombReader(const std::uint8_t* data, std::size_t length) : m_data(data), m_length(length) {}

  bool ReadUnsigned(std::uint32_t* value) {
    int zeros = 0;
    while (!Bit()) {
      if (++zeros > 31) return false;
    }
    std::uint32_t rest = 0;
    for (int i = 0; i < zeros; ++i) rest = (rest << 1) | Bit();
    *value = (1u << zeros) - 1 + rest;
    return true;
  }

 private:
  std::uint32_t Bit() {
    if (m_position >= m_length * 8) return 0;
    const std::uint32_t bit = (m_data[m_position / 8] >> (7 - m_position % 8)) & 1;
    ++m_position;
    return bit;
  }

  const std::uint8_t* const m_data;
  const std::size_t m_length;
  std::size_t m_position = 0;
};

std::uint32_t ReadLength(const std::uint8_t* at) {
  return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) | at[3];
}

}  // namespace

H264SliceClass ClassifySlices(const std::uint8_t* data, std::size_t length) {
  if (!data || length <= 4) return H264SliceClass::kUnknown;
  std::size_t offset = 0;
  while (true) {
    const std::size_t remaining = length - offset;
    if (remaining < 5) return H264SliceClass::kUnknown;
    const std::uint32_t unit = ReadLength(data + offset);
    const int type = data[offset + 4] & 0x1F;
    if (type == 5) return H264SliceClass::kIdr;
    if (type == 1) {
      GolombReader reader(data + offset + 5, remaining - 5);
      std::uint32_t firstMb = 0, sliceType = 0;
      if (!reader.ReadUnsigned(&firstMb) || !reader.ReadUnsigned(&sliceType)) return H264SliceClass::kUnknown;
      // The encoder puts I slices into pictures that are not IDR at scene changes: they are
      // reference frames like P frames, and losing them would break the stream.
      if (sliceType > 9) return H264SliceClass::kUnknown;
      return sliceType % 5 == 1 ? H264SliceClass::kBidirectional : H264SliceClass::kReference;
    }
    // Another unit: skipped by its length, which must leave a further unit's length behind it.
    if (unit >= remaining - 4) return H264SliceClass::kUnknown;
    offset += 4 + unit;
  }
}

}  // namespace ryxds
