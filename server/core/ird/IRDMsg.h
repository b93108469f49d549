#pragma once
// An IRD message: the header fields and a payload codec. Messages this system sends carry
// timestamp 0 and stream id 0 unless their user sets others.
#include <cstdint>

#include "IRDPacket.h"

namespace IRD {

class IRDMsg {
public:
    explicit IRDMsg(uint8_t type) : m_type(type) {}
    virtual ~IRDMsg() = default;

    // true when the payload could be read.
    virtual bool Decode(IRDPacket& packet) = 0;
    // Fills the packet: payload, length, type, stream id and timestamp.
    virtual bool Encode(IRDPacket& packet) = 0;

    uint32_t m_timestamp = 0;
    uint8_t m_type;
    uint32_t m_streamId = 0;

protected:
    // Empties the packet and gives it this message's header.
    void BeginEncode(IRDPacket& packet) const;
    // The header's length becomes the payload's.
    static void EndEncode(IRDPacket& packet);
};

} // namespace IRD
