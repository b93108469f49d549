#pragma once
// A message's payload cut into chunks once, for every connection that sends it with the same
// chunk size on the same channel: the bytes after the first chunk header, continuation headers
// included. Connections queue a reference to it behind a first header of their own. The bytes
// are kept in one allocation of their exact size: most live packets are a few hundred bytes of
// audio, and a buffer block would hold 8 KiB for each of them.
#include <cstdint>
#include <memory>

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
    const uint8_t* Data() const { return m_bytes.get(); }
    uint32_t GetLength() const { return m_length; }

private:
    uint32_t m_chunkSize;
    uint32_t m_channel;
    uint32_t m_length = 0;
    std::unique_ptr<uint8_t[]> m_bytes;
};

} // namespace RTMP
