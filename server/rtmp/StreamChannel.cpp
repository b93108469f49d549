/*
 * Computes a chunk stream number from message type and stream id, without any state.
 */
#include "StreamChannel.h"

namespace RTMP {

uint32_t StreamChannel(uint32_t type, uint32_t streamId)
{
    // Stream 1 gets 8 to 13 and stream 2 gets 14 to 19, so streams never overlap.
    uint32_t n = 6 * streamId;
    switch (type) {
    case 8: return n + 3;
    case 9: return n + 4;
    case 18: return n + 5;
    case 19: return n + 6;
    case 20: return n + 2;
    case 22: return n + 7;
    default: return 2;
    }
}

} // namespace RTMP
