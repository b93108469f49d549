/*
 * Cuts messages into chunks and keeps them, with notifiers between them, in one ordered list.
 * Enqueue checks the limit, picks the item to append to, and writes header and chunks; PopFront
 * hands items over in the same order. Headers are shortened against the previous one written, so
 * the items must be sent in the order they were queued.
 */
#include "IRDMQueue.h"

#include <algorithm>

using namespace NW;

namespace IRD {

namespace {

void WriteBe(uint8_t*& out, uint32_t value, uint32_t bytes)
{
    for (uint32_t i = 0; i < bytes; ++i)
        *out++ = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
}

} // namespace

void IRDMQueue::WriteHeader(NWBuffer& out, const IRDHeader& header)
{
    uint8_t bytes[13];
    uint8_t* p = bytes + 1;
    // Kind 0 carries all fields, kind 1 leaves out the stream id, and kind 2 has the timestamp
    // alone. The first message must be kind 0, as there is nothing to refer back to.
    if (!m_haveLast || header.streamId != m_last.streamId)
        bytes[0] = 0;
    else if (header.type != m_last.type || header.length != m_last.length)
        bytes[0] = 1;
    else
        bytes[0] = 2;
    WriteBe(p, header.timestamp, 4);
    if (bytes[0] <= 1) {
        WriteBe(p, header.length, 3);
        *p++ = header.type;
    }
    if (bytes[0] == 0)
        WriteBe(p, header.streamId, 4);
    out.Write(bytes, static_cast<uint32_t>(p - bytes));
    m_last = header;
    m_haveLast = true;
}

bool IRDMQueue::Enqueue(const IRDHeader& header, NWBuffer& payload)
{
    uint32_t length = payload.GetReadable();
    // For 300 bytes: 3 chunks, hence 13 + 300 + 2 = 315 bytes. This counts the longest header, so
    // the real size can be smaller. An empty payload still needs its header.
    uint32_t chunks = length == 0 ? 1 : (length + kChunkSize - 1) / kChunkSize;
    uint64_t size = 13 + length + (chunks - 1);
    if (m_queuedBytes + size > m_byteLimit)
        return false;

    IRDMItem* item = m_items.IsEmpty() ? nullptr : static_cast<IRDMItem*>(m_items.End()->Prev());
    // A notifier at the tail forces a new item, which keeps it between the messages queued before
    // and after it.
    if (item == nullptr || item->m_kind != IRDMItem::kChunkBytes) {
        item = new IRDMItem;
        m_items.AddTail(item);
    }
    NWBuffer& out = item->m_buffer;
    uint32_t before = out.GetLength();
    IRDHeader sent = header;
    sent.length = length;
    WriteHeader(out, sent);
    uint32_t start = payload.GetReadPos();
    uint8_t chunk[kChunkSize];
    for (uint32_t done = 0; done < length;) {
        if (done > 0)
            out.Write(&kContinuation, 1);
        uint32_t n = payload.Read(chunk, std::min(kChunkSize, length - done));
        out.Write(chunk, n);
        done += n;
    }
    // Puts the read position back where it was, so the caller can queue the same payload again.
    payload.Rewind();
    payload.Skip(start);
    m_queuedBytes += out.GetLength() - before;
    return true;
}

void IRDMQueue::PushNotifier(const IRDNotifier& notifier)
{
    IRDMItem* item = new IRDMItem;
    item->m_kind = IRDMItem::kNotifierKind;
    item->m_notifier = notifier;
    m_items.AddTail(item);
}

IRDMItem* IRDMQueue::PopFront()
{
    IRDMItem* item = m_items.RemoveHead();
    // Notifier items have an empty buffer and take nothing off; the minimum keeps the unsigned
    // count from wrapping below zero.
    if (item != nullptr)
        m_queuedBytes -= std::min<uint64_t>(m_queuedBytes, item->m_buffer.GetLength());
    return item;
}

void IRDMQueue::Clear()
{
    while (IRDMItem* item = m_items.RemoveHead())
        delete item;
    m_queuedBytes = 0;
}

} // namespace IRD
