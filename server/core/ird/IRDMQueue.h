#pragma once
// Outgoing IRD chunk stream of one connection: messages are cut into chunks once, written straight
// into the buffers of queue items that the send pump takes from the front. Messages queued in a row
// share one item; a notifier item ends the run. The queue holds at most its byte limit: a message
// beyond it is refused and the connection closes.
#include <cstdint>

#include "NWMP/NWBuffer.h"
#include "NWMP/NWFixedAlloc.h"
#include "NWMP/NWNodeList.h"

#include "IRDPacket.h"

namespace IRD {

struct IRDNotifier {
    // 139 calls the function when the item reaches the front; 140 and 141 pause sending.
    enum Kind : uint32_t { kCallback = 139, kHoldSending = 140, kHoldSendingAlt = 141 };
    using Function = void (*)(void* context);

    uint32_t kind = kCallback;
    Function function = nullptr;
    void* context = nullptr;
};

class IRDMItem : public NW::NWNodeList::Node, public NW::NWPooled<IRDMItem, 64> {
public:
    static constexpr uint32_t kChunkBytes = 0;
    static constexpr uint32_t kNotifierKind = 138;

    uint32_t m_kind = kChunkBytes;
    NW::NWBuffer m_buffer;
    IRDNotifier m_notifier;
};

class IRDMQueue {
public:
    static constexpr uint32_t kChunkSize = 128;
    static constexpr uint8_t kContinuation = 3;
    static constexpr uint64_t kDefaultByteLimit = 16 * 1024 * 1024;

    IRDMQueue() = default;
    ~IRDMQueue() { Clear(); }
    IRDMQueue(const IRDMQueue&) = delete;
    IRDMQueue& operator=(const IRDMQueue&) = delete;

    // The unread bytes of the payload as one message under the header (its length is the payload's);
    // false, with nothing queued, when it would pass the byte limit.
    bool Enqueue(const IRDHeader& header, NW::NWBuffer& payload);
    void PushNotifier(const IRDNotifier& notifier);
    // The caller owns the item; null when the queue is empty.
    IRDMItem* PopFront();
    bool IsEmpty() const { return m_items.IsEmpty(); }
    uint64_t GetQueuedBytes() const { return m_queuedBytes; }
    void SetByteLimit(uint64_t limit) { m_byteLimit = limit; }
    void Clear();

private:
    // The kind byte and fields chosen against the last header sent.
    void WriteHeader(NW::NWBuffer& out, const IRDHeader& header);

    NW::TNodeList<IRDMItem> m_items;
    IRDHeader m_last;
    bool m_haveLast = false;
    uint64_t m_queuedBytes = 0;
    uint64_t m_byteLimit = kDefaultByteLimit;
};

} // namespace IRD
