// What a server sends the publishing connection: a rejection description, a version text, and
// the AMF0 answer to DVRGetStreamInfo. The first byte picks which.
#include <cstddef>
#include <cstdint>
#include <string>

#include "publish/connection/DVRGetInfoResultHandler.h"
#include "publish/connection/StatusText.h"

namespace {

class NullSink final : public publish::IKTSInfoSink {
 public:
  void OnMessage(const char*) override {}
  void OnStatus(const char*, const char*, const char*) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: {
      std::string code, module;
      publish::ParseStatusDescription(text, code, module);
      break;
    }
    case 1:
      publish::ParseVersion(text);
      break;
    default: {
      NullSink sink;
      publish::DVRGetInfoResultHandler handler(&sink);
      handler.OnResult(data + 1, uint32_t(size - 1));
    }
  }
  return 0;
}
