// Bytes from a server after the handshake: the reader reassembles or refuses, never reads past
// what arrived, and bounds what it holds. The input arrives in pieces of varying size.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "publish/rtmpclient/TCChunkReader.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size;
  size_t position;
};

uint32_t source(void* context, uint8_t* destination, uint32_t count, bool* more) {
  auto* in = static_cast<Input*>(context);
  // Pieces of 1 to 64 bytes, chosen by the input itself.
  size_t n = in->position < in->size ? 1 + in->data[in->position] % 64 : 0;
  if (n > count) n = count;
  if (n > in->size - in->position) n = in->size - in->position;
  for (size_t i = 0; i < n; ++i) destination[i] = in->data[in->position + i];
  in->position += n;
  *more = in->position < in->size;
  return uint32_t(n);
}

void onEvent(void*, rtmpclient::TCChunkEvent, const uint8_t*, uint32_t, uint32_t) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A handshake in front, so that the fuzzer's bytes are chunks.
  std::vector<uint8_t> bytes(1 + 2 * 1536, 0);
  bytes[0] = 3;
  bytes.insert(bytes.end(), data, data + size);
  Input in{bytes.data(), bytes.size(), 0};
  rtmpclient::TCChunkReader reader(&source, &in, &onEvent, nullptr);
  bool more = true;
  while (more && !reader.error()) {
    std::unique_ptr<rtmpclient::TCMessage> message(reader.Next(&more));
    if (message && message->length() > message->capacity()) std::abort();
    reader.CheckAcknowledgement(1);
  }
  return 0;
}
