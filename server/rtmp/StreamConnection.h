#pragma once
// What a net stream needs of its connection. Every call runs on the connection's task.
#include <cstdint>
#include <string>

namespace NW {
class NWBuffer;
class NWTask;
}

namespace RTMP {

class MBase;
class Notifier;
class SharedPacket;
struct PHeader;

class StreamConnection {
public:
    enum StreamEvent : uint32_t { kEvLiveDelivery = 7, kEvPlayStop = 8, kEvIndexReady = 9 };

    virtual ~StreamConnection() = default;
    virtual void SendMessage(MBase& message) = 0;
    // With a shared packet (whose payload it is) the connection may send the packet's shared chunks.
    virtual void QueuePacket(const PHeader& header, NW::NWBuffer& payload, const SharedPacket* shared) = 0;
    virtual void QueueNotifier(const Notifier& notifier) = 0;
    // Drops the stream's notifiers still queued: a stopped play asks for no more packets.
    virtual void RemoveNotifiers(uint32_t streamId) = 0;
    virtual void SendPending() = 0;
    virtual void SetOutgoingChunkSize(uint32_t size) = 0;
    // A peer's Set Chunk Size: the following chunks are cut to it. False when nothing changed
    // (a size of 0, or one past the message-size limit, which closes the connection).
    virtual bool SetIncomingChunkSize(uint32_t size) = 0;
    virtual const char* GetClientId() const = 0;
    virtual const char* GetAppName() const = 0;
    // Records the stream's name in the connection's statistics.
    virtual void SetStreamInfo(uint32_t streamId, const char* name) = 0;
    virtual NW::NWTask* GetConnectionTask() = 0;
    // Posts a stream event (value and kind byte) to the connection from any thread.
    virtual void PostStreamEvent(uint32_t type, uint32_t streamId, uint32_t value, uint8_t kind) = 0;
    // The path of a media file below the media folders; false when there is none.
    virtual bool ResolveMediaPath(const char*, std::string&) { return false; }
    // Ends a hold of the outgoing direction that a pacing notifier started.
    virtual void EndOutboundPause() {}
    // A stream starts (1) or stops (-1) wanting the connection's periodic tick.
    virtual void AddTickedStream(int) {}
};

} // namespace RTMP
