/*
 * Keeps one packet per chunk stream and appends chunks to it until the last one arrives. The
 * assembler still owns the packet it returns and reuses it for the next message on that channel.
 */
#include "ChunkAssembler.h"

namespace RTMP {

ChunkAssembler::~ChunkAssembler()
{
    Clear();
}

void ChunkAssembler::Clear()
{
    for (auto it = m_packets.Begin(), end = m_packets.End(); it != end; it.Next()) delete it.Current();
    m_packets.Clear();
}

void ChunkAssembler::Abort(uint32_t channel)
{
    if (m_packets.Find(channel) >= 0)
        if (PPacket* packet = m_packets.Lookup(channel)) packet->Reset();
}

PPacket* ChunkAssembler::Add(const PHeader& header, const uint8_t* bytes, uint32_t length)
{
    PPacket*& packet = m_packets.Lookup(header.channel);
    if (packet == nullptr) packet = new PPacket;
    // Only a chunk that starts a message resets the payload; middle and last chunks append.
    if (header.chunkType == PHeader::kFirstChunk || header.chunkType == PHeader::kOnlyChunk) packet->m_payload.Reset(1);
    // A finished message therefore carries the header of its last chunk.
    packet->m_header = header;
    switch (header.chunkType) {
    case PHeader::kFirstChunk:
    case PHeader::kMiddleChunk: packet->m_payload.Write(bytes, length); return nullptr;
    case PHeader::kLastChunk:
    case PHeader::kOnlyChunk: packet->m_payload.Write(bytes, length); return packet;
    default: return nullptr;
    }
}

} // namespace RTMP
