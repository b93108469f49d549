// UTF-8 from files and settings: decoding never fails and one round trip is stable.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/win32/WideString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::u16string once = Utf8ToUtf16(bytes);
  const std::string utf8 = Utf16ToUtf8(once);
  if (Utf8ToUtf16(utf8) != once) std::abort();
  // The same bytes read as UTF-16 units (unpaired surrogates included).
  std::u16string units(size / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  const std::string back = Utf16ToUtf8(units);
  if (Utf16ToUtf8(Utf8ToUtf16(back)) != back) std::abort();
  return 0;
}
