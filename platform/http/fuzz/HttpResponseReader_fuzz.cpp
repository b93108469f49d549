// Responses from a server: the reader never gives more body than the framing allows, and the
// same bytes split anywhere read the same.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/http/HttpResponseReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using platformhttp::HttpResponseReader;
  HttpResponseReader whole;
  std::vector<uint8_t> wholeBody;
  const size_t used = whole.Feed(data, size, wholeBody);
  if (used > size || wholeBody.size() > size) std::abort();
  whole.OnEndOfStream();

  HttpResponseReader split;
  std::vector<uint8_t> splitBody;
  const size_t cut = size == 0 ? 0 : data[0] % (size + 1);
  size_t splitUsed = split.Feed(data, cut, splitBody);
  if (splitUsed == cut) splitUsed += split.Feed(data + cut, size - cut, splitBody);
  split.OnEndOfStream();
  if (splitUsed != used || splitBody != wholeBody || split.done() != whole.done() ||
      split.status() != whole.status())
    std::abort();
  return 0;
}
