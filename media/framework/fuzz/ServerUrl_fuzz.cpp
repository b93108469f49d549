// The server address test on any text: it answers without reading past the text, and a text that
// passes still passes with a path added.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/win32/WideString.h"
#include "media/framework/ServerUrl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string url = Utf8ToUtf16(std::string(reinterpret_cast<const char*>(data), size));
  if (IsValidServerUrl(url) && url.find_first_of(u"?#") == std::u16string::npos && !IsValidServerUrl(url + u"/x"))
    std::abort();
  return 0;
}
