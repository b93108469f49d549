#pragma once
// Outgoing chunk queue of an RTMP connection: messages are written once, as finished chunks, into
// item buffers that the connection's send loop takes from the front. Messages queued in a row share
// one item; a notifier item marks a point in the stream. A live packet's item holds only its first
// chunk header and points at the packet's chunks that every connection shares. The queue holds at
// most its byte limit: a message beyond it is refused and the connection closes itself.
#include <cstdint>
#include <memory>

#include "NWMP/NWBuffer.h"
#include "NWMP/NWFixedAlloc.h"
#include "NWMP/NWNodeList.h"
#include "NWMP/NWSendList.h"
#include "NWMP/TPoolMap.h"
#include "PHeader.h"

namespace RTMP {

class ChunkedPayload;
class SharedPacket;

class Notifier {
public:
    enum Kind : uint32_t { kCallback = 139, kHoldSending = 140, kHoldSendingAlt = 141 };
    using Callback = void (*)(Notifier& notifier);

    void Set(uint32_t kind, uint32_t streamId, Callback callback, uint32_t value1, uint32_t value2);
    void SetFromHeader(uint32_t kind, uint32_t streamId, const PHeader& header, Callback callback, void* stream,
                       uint32_t value1, uint32_t value2);
    void Fire();

    uint32_t m_kind = 0;
    PHeader m_header;
    Callback m_callback = nullptr;
    void* m_stream = nullptr;
    uint32_t m_value1 = 0;
    uint32_t m_value2 = 0;
};

class MsgItem : public NW::NWNodeList::Node, public NW::NWPooled<MsgItem, 256> {
public:
    static constexpr uint32_t kNotifierKind = 138;
    // Basic header, message header and extended timestamp at their longest.
    static constexpr uint32_t kMaxHeaderBytes = 18;

    MsgItem() = default;
    ~MsgItem() override;
    MsgItem(const MsgItem&) = delete;
    MsgItem& operator=(const MsgItem&) = delete;

    // The bytes the item sends.
    uint32_t GetLength() const;
    // Hands the item's bytes to a send list; they stay valid while the item lives.
    void AddTo(NW::NWSendList& list) const;
    void ReleaseShared();

    NW::NWBuffer m_buffer;
    // Only a notifier item has one: the many items of a live fan-out in flight at once stay small.
    std::unique_ptr<Notifier> m_notifier;
    // A shared live packet: its own first header, then the packet's chunks (m_buffer is unused).
    const SharedPacket* m_shared = nullptr;
    const ChunkedPayload* m_chunks = nullptr;
    uint8_t m_header[kMaxHeaderBytes] = {};
    uint8_t m_headerLength = 0;
    uint32_t m_kind = 0;
};

class MsgQueue {
public:
    static constexpr uint32_t kDefaultChunkSize = 128;
    static constexpr uint64_t kDefaultByteLimit = 16 * 1024 * 1024;

    MsgQueue() = default;
    ~MsgQueue();
    MsgQueue(const MsgQueue&) = delete;
    MsgQueue& operator=(const MsgQueue&) = delete;

    // Writes one message (the payload's unread bytes) as chunks; 1, or 0 when it would take the queue
    // past its byte limit (nothing is written then). The payload is not changed. With a shared
    // packet (whose payload it is) the item points at the packet's chunks for this queue's chunk
    // size and the message's channel instead of copying them.
    int Enqueue(const PHeader& header, const NW::NWBuffer& payload, const SharedPacket* shared = nullptr);
    void PushNotifier(const Notifier& notifier);
    uint32_t RemoveNotifiers(uint32_t streamId);
    void SetChunkSize(uint32_t size) { m_chunkSize = size; }
    uint32_t GetChunkSize() const { return m_chunkSize; }
    void SetByteLimit(uint64_t limit) { m_byteLimit = limit; }
    uint64_t GetQueuedBytes() const { return m_queuedBytes; }
    bool IsEmpty() const { return m_items.IsEmpty(); }
    // The caller owns the item until it gives it back with Recycle.
    MsgItem* PopFront();
    const MsgItem* Front() const { return m_items.IsEmpty() ? nullptr : m_items.Begin(); }
    // Moves the items ahead of the first notifier into taken and their bytes into the list, as
    // long as the list stays within max bytes (the first item goes whatever its size).
    void TakeBatch(NW::TNodeList<MsgItem>& taken, NW::NWSendList& list, uint32_t max);
    // Takes back an item the send loop is done with: a few are kept, with one block of their
    // buffer, so that a busy connection does not make and fill a new block for every message;
    // once the queue is empty the kept items give their blocks back.
    void Recycle(MsgItem* item);
    void Clear();

    static void WriteChunkHeader(NW::NWBuffer& out, PHeader& last, const PHeader& header);
    static void WriteContinuationHeader(NW::NWBuffer& out, const PHeader& last);
    // The payload's unread bytes as the rest of a message whose first header is written: the
    // first chunk's bytes, then continuation headers and chunks.
    static void WriteChunks(NW::NWBuffer& out, const PHeader& last, const NW::NWBuffer& payload, uint32_t chunkSize);

private:
    // Items cost the pool's lock to make; a few without blocks cost little to keep.
    static constexpr uint32_t kSpareItems = 4;

    MsgItem* NewItem(uint32_t kind);

    NW::TPoolMap<PHeader> m_lastHeaders;
    NW::TNodeList<MsgItem> m_items;
    NW::TNodeList<MsgItem> m_spare;
    uint32_t m_chunkSize = kDefaultChunkSize;
    uint64_t m_byteLimit = kDefaultByteLimit;
    uint64_t m_queuedBytes = 0;
};

} // namespace RTMP
