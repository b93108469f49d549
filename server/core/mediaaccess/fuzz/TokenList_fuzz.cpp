// The token records of a "005" over arbitrary bytes and counts: records are loaded while they fit,
// and every loaded one can be checked and expired.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzQuiet.h"
#include "MAChecker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzQuietLogs();
    if (size < 1)
        return 0;
    uint32_t count = data[0];
    std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    RTMP::MAChecker::SetEnabled(true);
    uint32_t loaded = RTMP::MAChecker::LoadTokens(bytes, count, 1000);
    if (loaded > count || RTMP::MAChecker::TokenCount() > loaded)
        __builtin_trap();
    if (bytes.size() >= 16)
        RTMP::MAChecker::CheckToken("live", bytes.data(), 16);
    RTMP::MAChecker::ExpireTokens(1000);
    RTMP::MAChecker::ClearTokens();
    return 0;
}
