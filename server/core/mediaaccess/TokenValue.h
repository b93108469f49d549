#pragma once
// The core server's copy of one playback token, with the uses counted here.
#include <cstdint>
#include <string>

#include "NWMP/NWFixedAlloc.h"
#include "NWMP/NWNodeList.h"

namespace RTMP {

class TokenValue : public NW::NWNodeList::Node, public NW::NWPooled<TokenValue, 64> {
public:
    static constexpr size_t kTokenLength = 16;
    static constexpr size_t kMaxApplication = 259;
    static constexpr uint32_t kUnlimited = 4294967295u;

    std::string token;
    uint32_t created = 0;  // seconds since 1970, when received or last refreshed here
    uint32_t duration = 0; // seconds from created
    uint32_t limit = kUnlimited;
    uint32_t uses = 0;
    std::string application;
};

} // namespace RTMP
