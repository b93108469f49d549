#include "codecs/vp6/HuffmanBitReader.h"

namespace vp6 {

namespace huffman_reader_detail {

void FillTail(HuffmanBitReader& r) {
  for (; r.bits <= 56; r.bits += 8, ++r.next) {
    const std::uint64_t byte = r.next < r.size ? r.data[r.next] : 0u;
    r.window |= byte << (56 - r.bits);
  }
}

}  // namespace huffman_reader_detail

void HuffmanBitsStart(HuffmanBitReader& r, const std::uint8_t* data, std::size_t size) {
  r = HuffmanBitReader{};
  r.data = data;
  r.size = data ? size : 0;
  huffman_reader_detail::Fill(r);
}

// Bits consumed: those taken into the window less those still in it.
bool HuffmanBitsOverrun(const HuffmanBitReader& r) {
  return 8 * r.next - static_cast<std::size_t>(r.bits) > 8 * r.size;
}

}  // namespace vp6
