/*
 * Hands a buffer's blocks to a send item and empties the queue front-first.
 */
#include "HTTPMQueue.h"

#include <cstdint>

namespace HTTP {

HTTPMItem::HTTPMItem(NW::NWBuffer& bytes) : m_kind(kBytes) { bytes.MoveBlocksTo(m_bytes, UINT32_MAX); }

void HTTPMQueue::Clear()
{
    while (!m_items.IsEmpty()) PopFront();
}

} // namespace HTTP
