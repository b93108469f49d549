#pragma once
// The owner of a NetPlayer: it hears the player's progress as numbered events.
#include <cstdint>

namespace RTMP {

class IRPCHandler {
public:
    enum Event : uint32_t {
        kConnectResult = 1,
        kConnectRefused = 2,
        kStreamCreated = 3,
        kPlayFailed = 4,
        kPlayReset = 6,
        kPlayStarted = 7,
        kPlayStopped = 8,
        kMedia = 10,
        kStreamEvent = 11,
        kConnectionClosed = 12,
    };
    virtual ~IRPCHandler() = default;
    // The object is the packet for kMedia, else null.
    virtual int OnEvent(uint32_t event, int value, const void* object) = 0;
};

} // namespace RTMP
