// GUID text from files: parsing refuses or yields a GUID that prints back to the same value.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/com/Guid.h"
#include "platform/win32/WideString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
  CLSID clsid{};
  if (CLSIDFromString(text.c_str(), &clsid) != NOERROR) return 0;
  char16_t printed[39];
  if (StringFromGUID2(clsid, printed, 39) != 39) std::abort();
  CLSID again{};
  if (CLSIDFromString(printed, &again) != NOERROR || !(again == clsid)) std::abort();
  return 0;
}
