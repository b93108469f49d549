#pragma once
// One client stream of an outgoing connection: "createStream", then "play"; the stream's messages
// come here once the server has given its id. Media reach the responder only after "play" went.
#include <cstdint>
#include <string>

#include "NWMP/NWMutex.h"

#include "ChunkAssembler.h"

namespace RTMP {

class IRPCResponder;
class NetConnOut;
struct PHeader;

class NetStreamOut {
public:
    enum Mode : uint32_t { kNotPlaying = 0, kPlayingLive = 1, kPlayingRange = 2 };
    NetStreamOut(NetConnOut* connection, IRPCResponder* responder);
    ~NetStreamOut();
    NetStreamOut(const NetStreamOut&) = delete;
    NetStreamOut& operator=(const NetStreamOut&) = delete;

    // Sends "createStream" (command object null) with a transaction for the responder.
    void CreateStream();
    // Remembers the server's id and registers with the connection.
    void SetStreamId(uint32_t id);
    // "play" with transaction id 0: a negative start plays live (mode 1), else a range (mode 2).
    void Play(const std::string& name, double start, double duration);
    // The connection has closed: nothing is sent through it again.
    void Detach();

    // On the connection's task.
    void OnChunk(const PHeader& header, const uint8_t* bytes, uint32_t length);
    void AbortChunk(uint32_t channel) { m_assembler.Abort(channel); }
    void OnStreamEvent(uint32_t event);

    uint32_t GetStreamId() const { return m_streamId; }
    uint32_t GetMode();
    IRPCResponder* GetResponder() const { return m_responder; }

private:
    NW::NWMutex m_lock;
    NetConnOut* m_connection;
    IRPCResponder* m_responder;
    uint32_t m_streamId = 0;
    uint32_t m_mode = kNotPlaying;
    ChunkAssembler m_assembler;
};

} // namespace RTMP
