/*
 * Packs each char16_t into two bytes, low byte first, and passes them to fwrite. Single characters
 * reach xsputn through overflow, since the stream buffer has no put area of its own.
 */
#include "media/framework/Utf16FileStream.h"

#include <vector>

namespace ryxcommon {

// The base starts with a null buffer because m_buffer is constructed after it; rdbuf then attaches
// the buffer and clears the badbit.
Utf16FileStream::Utf16FileStream(std::FILE* file) : std::basic_ostream<char16_t>(nullptr), m_buffer(file) {
  rdbuf(&m_buffer);
}

std::streamsize Utf16FileStream::Buffer::xsputn(const char16_t* text, std::streamsize count) {
  if (!m_file || count <= 0) return 0;
  std::vector<unsigned char> bytes(size_t(count) * 2);
  for (std::streamsize i = 0; i < count; ++i) {
    bytes[size_t(i) * 2] = static_cast<unsigned char>(text[i] & 0xFF);
    bytes[size_t(i) * 2 + 1] = static_cast<unsigned char>(text[i] >> 8);
  }
  // With an item size of 2, fwrite counts whole code units, the unit xsputn must return.
  return std::streamsize(std::fwrite(bytes.data(), 2, size_t(count), m_file));
}

Utf16FileStream::Buffer::int_type Utf16FileStream::Buffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char16_t unit = traits_type::to_char_type(c);
  return xsputn(&unit, 1) == 1 ? c : traits_type::eof();
}

int Utf16FileStream::Buffer::sync() { return m_file && std::fflush(m_file) == 0 ? 0 : -1; }

}  // namespace ryxcommon
