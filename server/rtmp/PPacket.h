#pragma once
// One RTMP message in transit: its header, its payload and the AMF context of its values.
#include "NWMP/NWBuffer.h"
#include "NWMP/NWFixedAlloc.h"
#include "NWMP/NWNodeList.h"
#include "PHeader.h"

namespace AMFUtils {
class AMFContext;
}

namespace RTMP {

class PPacket : public NW::NWNodeList::Node, public NW::NWPooled<PPacket, 256> {
public:
    PPacket() = default;
    PPacket(const PPacket& other);
    PPacket& operator=(const PPacket&) = delete;

    // Copies header, payload bytes and context.
    void Assign(const PPacket& other);
    // Zero header, empty payload.
    void Reset();
    // Reset, and the payload's blocks go back to the pool: a connection that waits for its peer
    // holds no block for the next message.
    void Release();

    PHeader m_header;
    NW::NWBuffer m_payload;
    AMFUtils::AMFContext* m_context = nullptr;
};

} // namespace RTMP
