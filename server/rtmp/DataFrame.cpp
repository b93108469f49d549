/*
 * Finds and removes the 16-byte "@setDataFrame" string at the head of a packet's payload.
 */
#include "DataFrame.h"

#include <cstring>

namespace RTMP {

namespace {

// AMF0 string marker, 16-bit length 13, the text.
constexpr uint8_t kSetDataFrame[16] = {0x02, 0x00, 0x0D, '@', 's', 'e', 't', 'D', 'a', 't', 'a', 'F', 'r', 'a', 'm', 'e'};

} // namespace

bool HasSetDataFrame(const PPacket& packet)
{
    uint8_t head[sizeof kSetDataFrame];
    // A payload under 16 bytes gives a short count, so memcmp sees only a full head.
    return const_cast<NW::NWBuffer&>(packet.m_payload).Peek(head, sizeof head) == sizeof head &&
           std::memcmp(head, kSetDataFrame, sizeof head) == 0;
}

bool StripSetDataFrame(PPacket& packet)
{
    if (!HasSetDataFrame(packet)) return false;
    packet.m_payload.Skip(sizeof kSetDataFrame);
    packet.m_payload.Compact();
    // The header must state what is left after the cut.
    packet.m_header.length = packet.m_payload.GetReadable();
    return true;
}

} // namespace RTMP
