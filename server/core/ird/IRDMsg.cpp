/*
 * Fills in the header around a derived encoder; the length comes last because it is known only
 * once the payload is written.
 */
#include "IRDMsg.h"

namespace IRD {

void IRDMsg::BeginEncode(IRDPacket& packet) const
{
    packet.Reset();
    packet.m_header.timestamp = m_timestamp;
    packet.m_header.type = m_type;
    packet.m_header.streamId = m_streamId;
}

void IRDMsg::EndEncode(IRDPacket& packet)
{
    packet.m_header.length = packet.m_payload.GetLength();
}

} // namespace IRD
