// Feeds outside bytes to the AMF0 readers as a server reply would arrive: values one after another.
#include <cstdlib>

#include "media/framework/Amf0Reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* cursor = data;
  size_t remaining = size;
  while (remaining > 0) {
    AmfValue value;
    const bool ok = ReadAmfValue(cursor, remaining, value);
    if (size_t(cursor - data) + remaining != size) std::abort();
    if (!ok) break;
  }
  return 0;
}
