// URLs from profiles and callers: host and path stay inside what was given, and the split ends.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "publish/rtmpclient/TCUrl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const rtmpclient::TCUrl url(text.c_str());
  const size_t length = std::strlen(text.c_str());
  if (size_t(url.host().length()) > length || size_t(url.path().length()) > length) std::abort();
  if (std::strlen(url.host().c_str()) != size_t(url.host().length())) std::abort();
  return 0;
}
