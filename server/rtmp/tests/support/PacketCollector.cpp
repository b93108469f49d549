/*
 * Rebuilds whole messages from interleaved chunks. Feed hands bytes to the parser, which calls
 * OnChunk back; that appends to the packet of the chunk's channel and moves it to m_messages at
 * the last chunk.
 */
#include "PacketCollector.h"

#include "NWMP/NWBufferStream.h"

namespace RTMPTest {

PacketCollector::PacketCollector() : m_parser(this) {}

PacketCollector::~PacketCollector() = default;

int PacketCollector::Feed(const void* bytes, uint32_t length)
{
    m_parser.GetBuffer().Write(bytes, length);
    return m_parser.Parse();
}

int PacketCollector::OnChunk(RTMP::PHeader& header, const uint8_t* bytes, uint32_t length)
{
    m_chunks.push_back(header);
    std::unique_ptr<RTMP::PPacket>& packet = m_partial[header.channel];
    if (!packet)
        packet = std::make_unique<RTMP::PPacket>();
    if (header.chunkType == RTMP::PHeader::kFirstChunk || header.chunkType == RTMP::PHeader::kOnlyChunk)
        packet->Reset();
    packet->m_payload.Write(bytes, length);
    if (header.chunkType != RTMP::PHeader::kLastChunk && header.chunkType != RTMP::PHeader::kOnlyChunk)
        return 0;
    packet->m_header = header;
    if (header.type == 1 && packet->m_payload.GetReadable() >= 4) {
        uint8_t b[4];
        packet->m_payload.Peek(b, 4);
        // Bytes 00 00 10 00 give 4096. The size is set within the callback, so that it can apply
        // to chunks still waiting in the buffer.
        uint32_t size = (uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]) & 0x7FFFFFFF;
        if (size >= 1 && size <= 65535)
            m_parser.SetChunkSize(size);
    }
    // The move leaves a null pointer in the map, so the channel's next message gets a new packet.
    m_messages.push_back(std::move(packet));
    return 0;
}

} // namespace RTMPTest
