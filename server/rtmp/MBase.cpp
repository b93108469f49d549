/*
 * Moves the common fields between a message and its packet header, and prepares the AMF context
 * around each decode or encode. The virtual Decode and Encode of the concrete message do the
 * payload work in between.
 */
#include "MBase.h"

#include "AMFContext.h"
#include "PPacket.h"

namespace RTMP {

void MBase::TakeHeader(const PPacket& packet)
{
    m_channel = packet.m_header.channel;
    m_timestamp = packet.m_header.timestamp;
    m_length = packet.m_header.length;
    m_streamId = packet.m_header.streamId;
}

void MBase::FillHeader(PPacket& packet) const
{
    PHeader& header = packet.m_header;
    header.channel = m_channel;
    header.timestamp = m_timestamp;
    header.type = m_type;
    header.streamId = m_streamId;
    if (m_absolute)
        header.flags |= PHeader::kAbsoluteTimestamp;
    else
        header.flags &= ~PHeader::kAbsoluteTimestamp;
    // Taken from what the payload holds now, so an encoder calls this after writing its last byte.
    header.length = packet.m_payload.GetReadable();
}

bool DecodeMessage(AMFUtils::AMFContext* context, MBase& message, PPacket& packet)
{
    if (context != nullptr)
        context->Reset(0);
    // Set before decoding, because the message hands the packet's context to its reader.
    packet.m_context = context;
    return message.Decode(packet);
}

bool EncodeMessage(AMFUtils::AMFContext* context, PPacket& packet, MBase& message)
{
    if (context != nullptr)
        context->Reset(1);
    packet.m_header.chunkType = PHeader::kOnlyChunk;
    packet.m_context = context;
    return message.Encode(packet);
}

} // namespace RTMP
