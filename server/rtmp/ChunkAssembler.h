#pragma once
// Joins the chunks of one message stream into complete messages, per chunk stream id.
#include <cstdint>

#include "NWMP/TPoolMap.h"
#include "PPacket.h"

namespace RTMP {

class ChunkAssembler {
public:
    ChunkAssembler() = default;
    ~ChunkAssembler();
    ChunkAssembler(const ChunkAssembler&) = delete;
    ChunkAssembler& operator=(const ChunkAssembler&) = delete;

    // The complete message when this chunk ends one (valid until the next call), else null.
    PPacket* Add(const PHeader& header, const uint8_t* bytes, uint32_t length);
    // Drops the partial message of a chunk stream.
    void Abort(uint32_t channel);
    void Clear();

private:
    NW::TPoolMap<PPacket*> m_packets;
};

} // namespace RTMP
