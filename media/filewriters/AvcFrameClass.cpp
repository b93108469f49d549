/*
 * Walks the length-prefixed NAL units up to the first slice of type 1 or 5, and that slice alone
 * decides the class. Other units are stepped over, and a bad length or unreadable slice header
 * ends the walk with kNoSlice.
 */
#include "media/filewriters/AvcFrameClass.h"

#include "media/filewriters/CBitstreamReader.h"

namespace {

constexpr uint8_t kNonIdrSlice = 1;
constexpr uint8_t kIdrSlice = 5;

// An unsigned Exp-Golomb number; false past the end or beyond 32 bits.
bool ReadExpGolomb(CBitstreamReader& reader, uint32_t* value) {
  int zeros = 0;
  while (reader.ReadBits(1) == 0) {
    if (reader.Overrun() || ++zeros > 31) return false;
  }
  // The bits 00101 give two zeros and a rest of 1, so the value is 4 - 1 + 1 = 4.
  const uint32_t rest = zeros > 0 ? reader.ReadBits(zeros) : 0;
  if (reader.Overrun()) return false;
  *value = uint32_t((uint64_t(1) << zeros) - 1 + rest);
  return true;
}

}  // namespace

AvcFrameClass ClassifyAvcAccessUnit(const uint8_t* data, std::size_t size) {
  for (std::size_t position = 0; position + 4 < size;) {
    const uint32_t length = uint32_t(data[position]) << 24 | uint32_t(data[position + 1]) << 16 |
                            uint32_t(data[position + 2]) << 8 | data[position + 3];
    position += 4;
    // Compared with what remains, so the reads below stay inside the buffer.
    if (length == 0 || length > size - position) return AvcFrameClass::kNoSlice;
    const uint8_t type = data[position] & 0x1F;
    if (type == kIdrSlice) return AvcFrameClass::kIdr;
    if (type == kNonIdrSlice) {
      CBitstreamReader reader(data + position + 1, length - 1);
      uint32_t firstMacroblock = 0;
      uint32_t sliceType = 0;
      if (!ReadExpGolomb(reader, &firstMacroblock) || !ReadExpGolomb(reader, &sliceType))
        return AvcFrameClass::kNoSlice;
      // Slice types 5 to 9 repeat the meanings of 0 to 4, so 6 is a B slice as well.
      if (sliceType == 1 || sliceType == 6) return AvcFrameClass::kB;
      return sliceType <= 9 ? AvcFrameClass::kReference : AvcFrameClass::kNoSlice;
    }
    position += length;
  }
  return AvcFrameClass::kNoSlice;
}
