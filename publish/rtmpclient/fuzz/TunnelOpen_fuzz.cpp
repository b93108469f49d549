// Answers to "/open/1": a session id is at most 32 bytes, never empty, never holds a newline.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "publish/rtmpclient/TCHttpTunnel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string id;
  for (size_t i = 0; i < size; ++i) {
    const int step = rtmpclient::TCHttpTunnel::TakeSessionIdByte(id, data[i]);
    if (step == 0) continue;
    if (step == 1 && (id.empty() || id.size() > rtmpclient::TCHttpTunnel::kSessionIdLength ||
                      id.find('\n') != std::string::npos || i != id.size()))
      std::abort();
    break;
  }
  return 0;
}
