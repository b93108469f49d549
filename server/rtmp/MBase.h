#pragma once
// Base of every RTMP message the server decodes or builds: it decodes itself from a complete
// packet and encodes itself into an empty one, filling the packet's header.
#include <cstdint>

namespace AMFUtils {
class AMFContext;
}

namespace RTMP {

class PPacket;

class MBase {
public:
    MBase(uint32_t type, uint32_t channel, uint32_t timestamp, uint32_t streamId)
        : m_channel(channel), m_timestamp(timestamp), m_type(type), m_streamId(streamId)
    {
    }
    virtual ~MBase() = default;

    virtual bool Decode(PPacket& packet) = 0;
    virtual bool Encode(PPacket& packet) = 0;
    virtual void Dump() = 0;

    uint32_t m_channel;
    uint32_t m_timestamp;
    uint32_t m_length = 0;
    uint32_t m_type;
    uint32_t m_streamId;
    bool m_absolute = false;

protected:
    // Channel, timestamp, length and stream id from the packet header.
    void TakeHeader(const PPacket& packet);
    // The packet header from the message; the length from the payload.
    void FillHeader(PPacket& packet) const;
};

// Empties the decoding tables, attaches the context and decodes.
bool DecodeMessage(AMFUtils::AMFContext* context, MBase& message, PPacket& packet);
// Empties the encoding tables, marks the packet as one chunk, attaches the context and encodes.
bool EncodeMessage(AMFUtils::AMFContext* context, PPacket& packet, MBase& message);

} // namespace RTMP
