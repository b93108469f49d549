#pragma once
// A message's payload cut into chunks once, for every connection that sends it with the same
// chunk size on the same channel: the bytes after the first chunk header, continuation headers
// included. Connections queue a reference to it behind a first header of their own.
#include <cstdint>

#include "NWMP/NWBuffer.h"

namespace RTMP {

class ChunkedPayload {
public:
    ChunkedPayload(const NW::NWBuffer& payload, uint32_t chunkSize, uint32_t channel);
    ChunkedPayload(const ChunkedPayload&) = delete;
    ChunkedPayload& operator=(const ChunkedPayload&) = delete;

    bool Fits(uint32_t chunkSize, uint32_t channel) const
    {
        return chunkSize == m_chunkSize && channel == m_channel;
    }
    const NW::NWBuffer& Bytes() const { return m_bytes; }

private:
    uint32_t m_chunkSize;
    uint32_t m_channel;
    NW::NWBuffer m_bytes;
};

} // namespace RTMP
