// Command bodies from a server: reading a value and skipping it stay inside the bytes, end, and
// agree on where the value ends.
#include <cstdint>
#include <cstdlib>

#include "publish/rtmpclient/AmfArchive.h"
#include "publish/rtmpclient/AmfReadFunctions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int32_t length = int32_t(size);
  rtmpclient::AmfArchive archive(data, length);
  rtmpclient::AmfBuffer skipper(data, length);
  for (int values = 0; values < 64; ++values) {
    rtmpclient::AmfValue value;
    const int read = archive.transferValue(value);
    const int skipped = rtmpclient::skipValue(skipper);
    if (!archive.buffer().overrun() && !skipper.overrun() && read != 9 &&
        archive.buffer().position() != skipper.position())
      std::abort();
    if (read == 9 || skipped == 9) break;
  }
  rtmpclient::AmfBuffer positional(data, length);
  rtmpclient::PyrelString text;
  uint32_t number = 0;
  while (rtmpclient::readStringValue(positional, text) || rtmpclient::readNumberValue(positional, number) ||
         rtmpclient::skipValue(positional) != 9) {
  }
  return 0;
}
