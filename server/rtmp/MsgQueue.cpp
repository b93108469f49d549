/*
 * Holds a connection's outgoing messages already cut into RTMP chunks. Enqueue writes the first
 * header against the last one sent on that channel, then either refers to chunks kept by a shared
 * packet or copies the payload into a buffer item, which may collect several messages. Because
 * headers depend on earlier ones, the bytes must leave in queue order. Notifiers are queued among
 * the data, and TakeBatch stops in front of them, so the caller meets each one only after the data
 * ahead of it was taken. Used items go back through Recycle.
 */
#include "MsgQueue.h"

#include <algorithm>
#include <cstring>

#include "NWMP/NWLogFunctions.h"
#include "SharedPacket.h"

using namespace NW;

namespace RTMP {

namespace {

// The largest value of the 3-byte time field. It tells the receiver that the real value follows in
// 4 more bytes.
constexpr uint32_t kExtendedMark = 0xFFFFFF;

// One chunk header as it is made, before it goes to a buffer or into an item.
struct HeaderBytes {
    // Neither Put method checks for room, so this must hold the longest header: 3 basic bytes, 11
    // message bytes and 4 for the extended time, 18 in all.
    uint8_t bytes[MsgItem::kMaxHeaderBytes];
    uint32_t length = 0;

    void Put(const uint8_t* b, uint32_t n)
    {
        std::memcpy(bytes + length, b, n);
        length += n;
    }
    void PutBe(uint32_t value, uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i)
            bytes[length++] = static_cast<uint8_t>(value >> (8 * (n - 1 - i)));
    }
};

// Channels below 64 fit in the first byte beside the format. Channel 100 takes a second byte of
// 100 - 64 = 36. From 320 on, two bytes follow, low byte first: channel 400 gives 336 = 0x150,
// written as 50 01.
void PutBasicHeader(HeaderBytes& out, uint32_t format, uint32_t channel)
{
    uint8_t b[3];
    uint32_t n = 1;
    if (channel >= 320) {
        b[0] = static_cast<uint8_t>(format << 6 | 1);
        b[1] = static_cast<uint8_t>((channel - 64) & 0xFF);
        b[2] = static_cast<uint8_t>((channel - 64) >> 8);
        n = 3;
    } else if (channel >= 64) {
        b[0] = static_cast<uint8_t>(format << 6);
        b[1] = static_cast<uint8_t>(channel - 64);
        n = 2;
    } else {
        b[0] = static_cast<uint8_t>(format << 6 | channel);
    }
    out.Put(b, n);
}

// Picks the shortest header format and updates last to what the receiver will then remember. It
// must therefore run exactly once per message, in sending order. With last at time 1000 and delta
// 40, a message at 1040 of the same stream, type and length gets format 3, which has no message
// fields at all.
void PutChunkHeader(HeaderBytes& out, PHeader& last, const PHeader& header)
{
    uint32_t channel = header.channel == 0 ? 2 : header.channel;
    // Timestamps are absolute; formats 1 to 3 carry the increment, which cannot go backwards.
    uint32_t delta = header.timestamp - last.timestamp;
    uint32_t format = 0;
    // A full header is needed when the caller asks for an absolute time, when last has no type,
    // when the stream differs or when time runs backwards. Only past this test is the unsigned
    // delta meaningful.
    if (!(header.flags & PHeader::kAbsoluteTimestamp) && last.type != 0 && last.streamId == header.streamId &&
        header.timestamp >= last.timestamp) {
        format = 1;
        if (header.type == last.type && header.length == last.length) {
            format = 2;
            if (delta == last.timestampDelta)
                format = 3;
        }
    }
    PutBasicHeader(out, format, channel);
    if (format == 3) {
        last.timestamp = header.timestamp;
    } else {
        uint32_t field = format == 0 ? header.timestamp : delta;
        uint32_t flags = last.flags;
        last = header;
        last.channel = channel;
        // After format 0 this is the absolute time, which RTMP uses as the delta of a format 3
        // header that follows. A first message at 40 and a like one at 80 thus end in format 3.
        last.timestampDelta = field;
        // The other flags stay those of the channel; the two time flags record what is really
        // written here, since later headers and Enqueue rely on them.
        last.flags = (flags & ~(PHeader::kAbsoluteTimestamp | PHeader::kExtendedTimestamp)) |
                     (format == 0 ? uint32_t(PHeader::kAbsoluteTimestamp) : 0u) |
                     (field >= kExtendedMark ? uint32_t(PHeader::kExtendedTimestamp) : 0u);
        out.PutBe(std::min(field, kExtendedMark), 3);
        if (format <= 1) {
            out.PutBe(header.length, 3);
            out.PutBe(header.type, 1);
        }
        if (format == 0) {
            uint8_t id[4] = {static_cast<uint8_t>(header.streamId), static_cast<uint8_t>(header.streamId >> 8),
                             static_cast<uint8_t>(header.streamId >> 16), static_cast<uint8_t>(header.streamId >> 24)};
            out.Put(id, 4);
        }
    }
    // Also applies to format 3, which repeats the extended value of the header before it.
    if (last.flags & PHeader::kExtendedTimestamp)
        out.PutBe(last.timestampDelta, 4);
}

} // namespace

MsgItem::~MsgItem()
{
    ReleaseShared();
}

// The chunks were obtained from the shared packet, so the pointer is dropped together with the
// reference.
void MsgItem::ReleaseShared()
{
    if (m_shared != nullptr) m_shared->Release();
    m_shared = nullptr;
    m_chunks = nullptr;
    m_headerLength = 0;
}

uint32_t MsgItem::GetLength() const
{
    return m_shared != nullptr ? m_headerLength + m_chunks->GetLength() : m_buffer.GetReadable();
}

void MsgItem::AddTo(NWSendList& list) const
{
    if (m_shared == nullptr) {
        list.Add(m_buffer, m_buffer.GetReadPos(), m_buffer.GetReadable());
        return;
    }
    list.Add(m_header, m_headerLength);
    list.Add(m_chunks->Data(), m_chunks->GetLength());
}

void Notifier::Set(uint32_t kind, uint32_t streamId, Callback callback, uint32_t value1, uint32_t value2)
{
    m_kind = kind;
    m_header = PHeader{};
    m_header.streamId = streamId;
    m_callback = callback;
    m_value1 = value1;
    m_value2 = value2;
}

void Notifier::SetFromHeader(uint32_t kind, uint32_t streamId, const PHeader& header, Callback callback,
                             void* stream, uint32_t value1, uint32_t value2)
{
    // Must come first, because Set blanks the header that is copied in next. The stream id given
    // by the caller then overrides the one in that header.
    Set(kind, streamId, callback, value1, value2);
    m_header = header;
    m_header.streamId = streamId;
    m_stream = stream;
}

void Notifier::Fire()
{
    if (m_callback != nullptr)
        m_callback(*this);
}

MsgQueue::~MsgQueue()
{
    Clear();
}

void MsgQueue::Clear()
{
    while (MsgItem* item = m_items.RemoveHead())
        delete item;
    while (MsgItem* item = m_spare.RemoveHead())
        delete item;
    m_queuedBytes = 0;
}

MsgItem* MsgQueue::NewItem(uint32_t kind)
{
    MsgItem* item = m_spare.RemoveHead();
    if (item == nullptr) item = new MsgItem;
    item->m_kind = kind;
    m_items.AddTail(item);
    return item;
}

void MsgQueue::Recycle(MsgItem* item)
{
    if (item == nullptr) return;
    if (m_spare.GetCount() >= kSpareItems) {
        delete item;
        return;
    }
    item->m_buffer.Reset(1);
    item->m_notifier.reset();
    // Released now rather than on reuse, so an idle spare item does not keep a shared packet
    // alive.
    item->ReleaseShared();
    m_spare.AddTail(item);
    // A connection whose queue has run dry (a player at the live edge) keeps no block.
    if (m_items.IsEmpty())
        for (MsgItem* spare = m_spare.IsEmpty() ? nullptr : m_spare.Begin(); spare; spare = m_spare.NextOf(spare))
            spare->m_buffer.Reset(0);
}

void MsgQueue::WriteChunkHeader(NWBuffer& out, PHeader& last, const PHeader& header)
{
    HeaderBytes bytes;
    PutChunkHeader(bytes, last, header);
    out.Write(bytes.bytes, bytes.length);
}

// Expects last as PutChunkHeader left it for the same message, because it repeats that message's
// channel and extended time.
void MsgQueue::WriteContinuationHeader(NWBuffer& out, const PHeader& last)
{
    HeaderBytes bytes;
    PutBasicHeader(bytes, 3, last.channel);
    if (last.flags & PHeader::kExtendedTimestamp)
        bytes.PutBe(last.timestampDelta, 4);
    out.Write(bytes.bytes, bytes.length);
}

// Puts a format 3 header before each chunk except the first, whose header the caller has written.
// A payload of 300 bytes with chunk size 128 gives chunks of 128, 128 and 44 with two such
// headers. The chunk size must be above 0, or the loop would not advance.
void MsgQueue::WriteChunks(NWBuffer& out, const PHeader& last, const NWBuffer& payload, uint32_t chunkSize)
{
    // The payload is only read: one live packet is queued by many connections at once.
    uint32_t at = payload.GetReadPos();
    uint32_t length = payload.GetReadable();
    uint32_t left = length;
    while (left > 0) {
        if (left != length)
            WriteContinuationHeader(out, last);
        uint32_t chunk = std::min(left, chunkSize);
        left -= chunk;
        // The payload may lie in several blocks, so one chunk can take more than one piece.
        while (chunk > 0) {
            uint32_t n = 0;
            const uint8_t* bytes = payload.DataAt(at, chunk, n);
            out.Write(bytes, n);
            at += n;
            chunk -= n;
        }
    }
}

int MsgQueue::Enqueue(const PHeader& header, const NWBuffer& payload, const SharedPacket* shared)
{
    uint32_t length = payload.GetReadable();
    // Tested before the channel's last header is touched, so a refused message does not disturb
    // the deltas of later ones. The new message counts with its payload only, while the queued
    // total includes chunk headers.
    if (m_queuedBytes + length > m_byteLimit) {
        nw_log_error(__FILE__, __LINE__, "RTMP::MsgQueue::Enqueue",
                     "Outgoing queue of %llu bytes cannot take a message of %u bytes (limit %llu)",
                     static_cast<unsigned long long>(m_queuedBytes), length,
                     static_cast<unsigned long long>(m_byteLimit));
        return 0;
    }
    PHeader message = header;
    message.length = length;
    uint32_t channel = header.channel == 0 ? 2 : header.channel;
    PHeader& last = m_lastHeaders.Lookup(channel);

    HeaderBytes first;
    PutChunkHeader(first, last, message);
    // The shared chunks carry no extended timestamps: a message whose header has one is cut here.
    const ChunkedPayload* chunks = nullptr;
    if (shared != nullptr && length > 0 && !(last.flags & PHeader::kExtendedTimestamp))
        chunks = shared->Chunks(m_chunkSize, last.channel);
    if (chunks != nullptr) {
        MsgItem* item = NewItem(header.type);
        // Each item holds its own reference, which ReleaseShared gives back.
        shared->AddRef();
        item->m_shared = shared;
        item->m_chunks = chunks;
        std::memcpy(item->m_header, first.bytes, first.length);
        item->m_headerLength = static_cast<uint8_t>(first.length);
        m_queuedBytes += item->GetLength();
        return 1;
    }

    // Appends to the last item if it is a plain buffer. Behind a notifier or a shared item a new
    // one is started, since adding to an earlier buffer would break the order.
    MsgItem* item = m_items.IsEmpty() ? nullptr : static_cast<MsgItem*>(m_items.End()->Prev());
    if (item == nullptr || item->m_kind == MsgItem::kNotifierKind || item->m_shared != nullptr)
        item = NewItem(header.type);
    NWBuffer& out = item->m_buffer;
    uint32_t before = out.GetLength();
    out.Write(first.bytes, first.length);
    WriteChunks(out, last, payload, m_chunkSize);
    // Only the growth is counted, as the buffer may already hold earlier messages.
    m_queuedBytes += out.GetLength() - before;
    return 1;
}

void MsgQueue::PushNotifier(const Notifier& notifier)
{
    MsgItem* item = NewItem(MsgItem::kNotifierKind);
    item->m_notifier = std::make_unique<Notifier>(notifier);
}

// Drops the notifiers of a stream without firing them. The next item is fetched first, because
// Recycle may delete the current one or move it to the spare list.
uint32_t MsgQueue::RemoveNotifiers(uint32_t streamId)
{
    uint32_t count = 0;
    for (MsgItem* item = m_items.IsEmpty() ? nullptr : m_items.Begin(); item != nullptr;) {
        MsgItem* next = m_items.NextOf(item);
        if (item->m_kind == MsgItem::kNotifierKind && item->m_notifier->m_header.streamId == streamId) {
            m_items.Remove(item);
            Recycle(item);
            ++count;
        }
        item = next;
    }
    return count;
}

MsgItem* MsgQueue::PopFront()
{
    MsgItem* item = m_items.RemoveHead();
    // The total is unsigned, so the subtraction is capped to stop at 0 instead of wrapping.
    if (item != nullptr)
        m_queuedBytes -= std::min<uint64_t>(m_queuedBytes, item->GetLength());
    return item;
}

void MsgQueue::TakeBatch(TNodeList<MsgItem>& taken, NWSendList& list, uint32_t max)
{
    while (const MsgItem* front = Front()) {
        if (front->m_kind == MsgItem::kNotifierKind) return;
        // An item larger than max is still taken when the list is empty, or it would block the
        // queue for good. With max 1000, an item of 4000 bytes goes out alone.
        if (!list.IsEmpty() && list.GetLength() + front->GetLength() > max) return;
        MsgItem* item = PopFront();
        item->AddTo(list);
        // Taken items are handed to the caller, not recycled here, as the list was filled from
        // their contents.
        taken.AddTail(item);
    }
}

} // namespace RTMP
