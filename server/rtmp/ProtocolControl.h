#pragma once
// The protocol-control side of an RTMP connection, the same at both ends: the assembly of the
// control stream's chunks into messages, Set Chunk Size, Abort, Acknowledgement both ways, Window
// Acknowledgement Size, Set Peer Bandwidth and User Control. Each kind of connection composes one
// and answers what belongs to it (its streams, its sending, its close) through Owner.
#include <cstdint>

#include "AMFContext.h"
#include "ChunkAssembler.h"
#include "PPacket.h"
#include "PacketParser.h"

namespace RTMP {

class MBase;

class ProtocolControl {
public:
    class Owner {
    public:
        virtual ~Owner() = default;
        // A complete message that is not protocol control (commands, shared objects, ...).
        virtual void OnMessage(PPacket& packet) = 0;
        // The peer's chunk size breaks the framing: no further chunk can be read.
        virtual void OnFramingLost() = 0;
        // The partial message of the chunk stream is dropped by every stream of the connection.
        virtual void AbortStreamChunks(uint32_t chunkStreamId) = 0;
        // The peer acknowledged what it received: sending continues.
        virtual void ContinueSending() = 0;
        // Queues the control message and sends it.
        virtual void SendControl(MBase& message) = 0;
        // User control events 0 to 4, about the message stream streamId.
        virtual void OnStreamEvent(uint16_t type, uint32_t streamId) = 0;
        virtual void OnPingRequest(uint32_t value) = 0;
    };

    // Every ackDivisor-th part of the window received is acknowledged, from the first byte on
    // unless the window is 0; where names the connection kind in log lines.
    ProtocolControl(Owner& owner, AMFUtils::AMFContext& amf, PacketParser& parser, uint32_t windowAckSize,
                    uint32_t ackDivisor, const char* where);
    ProtocolControl(const ProtocolControl&) = delete;
    ProtocolControl& operator=(const ProtocolControl&) = delete;

    // A chunk of the control stream; the complete message it ends, if any, is dispatched.
    void OnChunk(const PHeader& header, const uint8_t* bytes, uint32_t length);
    // Applies the peer's chunk size; false when it is 0 or breaks the framing (the owner is told).
    bool SetIncomingChunkSize(uint32_t size);
    // Counts received bytes and acknowledges them as the window asks, while acknowledgements are on.
    void CountReceived(uint32_t bytes);
    // The window becomes the acknowledgement window and acknowledgements are on.
    void SetWindowAckSize(uint32_t size);
    // Drops every partial message.
    void Clear() { m_assembler.Clear(); }

    uint64_t GetBytesReceived() const { return m_bytesReceived; }
    uint64_t GetMessagesReceived() const { return m_messagesReceived; }
    uint32_t GetWindowAckSize() const { return m_windowAckSize; }
    uint32_t GetPeerBandwidth() const { return m_peerBandwidth; }

private:
    void Dispatch(PPacket& packet);
    void OnUserControl(PPacket& packet);

    Owner& m_owner;
    AMFUtils::AMFContext& m_amf;
    PacketParser& m_parser;
    uint32_t m_ackDivisor;
    const char* m_where;
    ChunkAssembler m_assembler;
    uint32_t m_windowAckSize = 0;
    bool m_acksEnabled = false;
    uint32_t m_sinceAck = 0;
    // Stored from the peer's Set Peer Bandwidth; nothing reads it.
    uint32_t m_peerBandwidth = 0;
    uint64_t m_bytesReceived = 0;
    uint64_t m_messagesReceived = 0;
};

} // namespace RTMP
