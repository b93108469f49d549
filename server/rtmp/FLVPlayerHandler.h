#pragma once
// The interface through which publishers (and file players) drive a net stream. The live side
// is what publishers and subscribers use.
#include <cstdint>

namespace RTMP {
class PPacket;
}

namespace FLVUtils {

class FLVPlayerHandler {
public:
    enum Source : uint32_t { kFromPublisher = 0, kFromFile = 1 };
    // A position that asks for no next packet: the kept headers.
    static constexpr uint32_t kNoPosition = 0xFFFFFFFF;

    virtual ~FLVPlayerHandler() = default;
    virtual void OnPlayStart(bool live) = 0;
    virtual void OnStop() = 0;
    // Sends one packet to the client and, once it has gone out, asks for position + 1.
    virtual void SendPacket(const RTMP::PPacket& packet, uint32_t source, uint32_t position, uint32_t kind) = 0;
    virtual void OnSubscriberAdded() {}
    virtual void OnStreamTime(uint64_t) {}
    // Posts a delivery from the position to the stream's own task; called under the publisher lock.
    virtual void PostDelivery(uint32_t position, uint32_t kind) = 0;
    virtual void DeliverFrom(uint32_t position, uint32_t kind) = 0;
    // Posts the stop report to the stream's own task.
    virtual void PostStop() = 0;
};

} // namespace FLVUtils
