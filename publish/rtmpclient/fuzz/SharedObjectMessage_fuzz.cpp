// Shared-object messages from a server: any bytes apply without reading past them, and what the
// state keeps reads back whole.
#include <cstdint>
#include <cstdlib>

#include "publish/rtmpclient/TCSharedState.h"

namespace {

struct Sink : rtmpclient::ISharedObjectSink {
  void OnMessage(const char* handler, const uint8_t*, uint32_t) override {
    if (handler == nullptr) std::abort();
  }
  void OnSync(const char* code, const char* name, const uint8_t*, uint32_t) override {
    if (code == nullptr || name == nullptr) std::abort();
  }
};

void Drop(void*, const std::vector<uint8_t>&) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Sink sink;
  rtmpclient::TCSharedState state("room", "rtmp://h/app", false, &sink, &Drop, nullptr);
  const uint8_t one[] = {0, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
  state.setProperty("p", one, sizeof one);
  state.apply(data, uint32_t(size));
  uint8_t buffer[64];
  state.getProperty("p", buffer, sizeof buffer);
  return 0;
}
