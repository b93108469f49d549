#pragma once
// The interface through which file players, publishers and live routers drive a net stream. The
// live side is what publishers and subscribers use; the file side is what an FLV player reports.
#include <cstdint>

#include "SharedPacket.h"


namespace FLVUtils {

class FLVPlayerHandler {
public:
    enum Source : uint32_t { kFromPublisher = 0, kFromFile = 1 };
    // A position that asks for no next packet: the kept headers.
    static constexpr uint32_t kNoPosition = 0xFFFFFFFF;
    using Callback = void (*)(void* argument);

    virtual ~FLVPlayerHandler() = default;
    virtual void OnPlayStart(bool live) = 0;
    // File side: a seek moved the play position, playback paused or resumes, the last tag of the
    // range went out, the player let its index go (stop) and dropped its task (close).
    virtual void OnSeek() {}
    virtual void OnPause() {}
    virtual void OnUnpause() {}
    virtual void OnStop() = 0;
    virtual void OnPlayComplete() {}
    virtual void OnPlayerStopped() {}
    virtual void OnPlayerClosed() {}
    // Sends one packet to the client and, once it has gone out, asks for position + 1.
    virtual void SendPacket(const RTMP::PPacket& packet, uint32_t source, uint32_t position, uint32_t kind) = 0;
    // The same for a publisher's kept packet, whose chunks the handler may share with others.
    virtual void SendShared(const RTMP::SharedPacket& packet, uint32_t position, uint32_t kind)
    {
        SendPacket(packet.packet, kFromPublisher, position, kind);
    }
    // Calls the callback with the argument later, on the handler's task.
    virtual void ScheduleCallback(Callback, void*) {}
    virtual void OnSubscriberAdded() {}
    virtual void OnStreamTime(uint64_t) {}
    // Posts a delivery from the position to the stream's own task; called under the publisher lock.
    virtual void PostDelivery(uint32_t position, uint32_t kind) = 0;
    virtual void DeliverFrom(uint32_t position, uint32_t kind) = 0;
    // The index the handler waits for has finished; called on any thread, under the index lock.
    virtual void OnIndexReady() {}
    // Posts the stop report to the stream's own task.
    virtual void PostStop() = 0;
};

} // namespace FLVUtils
