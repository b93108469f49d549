#include "ChunkedPayload.h"

#include "MsgQueue.h"
#include "PHeader.h"

namespace RTMP {

ChunkedPayload::ChunkedPayload(const NW::NWBuffer& payload, uint32_t chunkSize, uint32_t channel)
    : m_chunkSize(chunkSize), m_channel(channel)
{
    // Continuation headers without an extended timestamp: a message that needs one is cut
    // by its connection. Cut in a buffer first, whose blocks go back at once.
    PHeader last;
    last.channel = channel;
    NW::NWBuffer chunks;
    MsgQueue::WriteChunks(chunks, last, payload, chunkSize);
    m_length = chunks.GetReadable();
    m_bytes = std::make_unique_for_overwrite<uint8_t[]>(m_length);
    chunks.Read(m_bytes.get(), m_length);
}

} // namespace RTMP
