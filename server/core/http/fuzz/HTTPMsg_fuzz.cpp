// The request-head parser over arbitrary bytes arriving in two pieces, with the lookups a filter
// makes on what it parsed.
#include <cstddef>
#include <cstdint>

#include "HTTPMsg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HTTP::HTTPMsg message;
    NW::NWBuffer buffer;
    size_t split = size > 0 ? data[0] % (size + 1) : 0;
    buffer.Write(data, static_cast<uint32_t>(split));
    int result = message.Parse(buffer);
    if (result == HTTP::HTTPMsg::kMoreNeeded) {
        buffer.Write(data + split, static_cast<uint32_t>(size - split));
        result = message.Parse(buffer);
    }
    if (result == HTTP::HTTPMsg::kParsed) {
        message.GetRange();
        message.GetContentLength();
        message.GetQueryArg("token");
        message.SetStatus(2, true);
        message.WriteStatusLine();
        message.WriteHeader("Content-Type", message.GetPath().c_str());
    }
    return 0;
}
