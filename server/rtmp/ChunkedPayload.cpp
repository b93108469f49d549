#include "ChunkedPayload.h"

#include "MsgQueue.h"
#include "PHeader.h"

namespace RTMP {

ChunkedPayload::ChunkedPayload(const NW::NWBuffer& payload, uint32_t chunkSize, uint32_t channel)
    : m_chunkSize(chunkSize), m_channel(channel)
{
    // Continuation headers without an extended timestamp: a message that needs one is cut
    // by its connection.
    PHeader last;
    last.channel = channel;
    MsgQueue::WriteChunks(m_bytes, last, payload, chunkSize);
}

} // namespace RTMP
