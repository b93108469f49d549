// Client-supplied names over arbitrary text: RTMP URLs, stream names with arguments and their
// media file names. Whatever the text, a mapped name that passes the path-segment check has no
// separator and is no "." or "..".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzQuiet.h"
#include "RtmpUrl.h"
#include "StreamNameArgs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzQuietLogs();
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0'));
    RTMP::RtmpUrl url;
    url.ParseUrl(text.c_str());
    url.GetQueryArg("token", 0);
    RTMP::StreamNameArgs args;
    args.Set(text.c_str());
    args.Lookup("mode", 0);
    for (uint32_t i = 0; i < args.PairCount(); ++i) args.Lookup(args.PairName(i), 1);
    std::string mapped = RTMP::MapStreamFileName(args.Name());
    if (RTMP::IsSinglePathSegment(mapped) &&
        (mapped.find('/') != std::string::npos || mapped == "." || mapped == ".."))
        std::abort();
    return 0;
}
