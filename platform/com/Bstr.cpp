/*
 * Keeps each string in one malloc block of byte length, characters and terminator, and hands out
 * the address of the first character. Measuring and freeing step back 4 bytes from it to the start
 * of the block, so they work only on pointers allocated here.
 */
#include "platform/com/Bstr.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {
constexpr std::size_t kPrefix = sizeof(std::uint32_t);

std::byte* RawOf(BSTR text) { return reinterpret_cast<std::byte*>(text) - kPrefix; }
}  // namespace

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  // The byte length must fit the 32-bit prefix.
  if (length > (0xFFFFFFFFu - kPrefix - sizeof(OLECHAR)) / sizeof(OLECHAR)) return nullptr;
  const std::uint32_t bytes = length * sizeof(OLECHAR);
  // For 3 characters, bytes is 6 and the block takes 4 + 6 + 2 = 12 bytes.
  auto* raw = static_cast<std::byte*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
  if (!raw) return nullptr;
  std::memcpy(raw, &bytes, kPrefix);
  auto* chars = reinterpret_cast<OLECHAR*>(raw + kPrefix);
  if (text)
    std::memcpy(chars, text, bytes);
  else
    std::memset(chars, 0, bytes);
  chars[length] = 0;
  return chars;
}

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  // Counts up to the first zero; text with embedded zeros needs SysAllocStringLen.
  return SysAllocStringLen(text, static_cast<UINT>(std::char_traits<OLECHAR>::length(text)));
}

void SysFreeString(BSTR text) {
  if (text) std::free(RawOf(text));
}

UINT SysStringByteLen(BSTR text) {
  if (!text) return 0;
  std::uint32_t bytes;
  std::memcpy(&bytes, RawOf(text), kPrefix);
  return bytes;
}

UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }
