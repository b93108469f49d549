#pragma once
// A live publisher's recent data messages (type 18), numbered in arrival order and grouped by
// twelve; the first data message (usually the metadata) is kept aside. Timestamps are absolute.
#include <cstdint>

#include "NWMP/NWFixedAlloc.h"
#include "NWMP/NWNodeList.h"
#include "PPacket.h"
#include "SharedPacket.h"

namespace RTMP {

class PDataQueue {
public:
    static constexpr uint32_t kNoSequence = 0xFFFFFFFF;
    static constexpr uint32_t kGroupSize = 12;
    enum GetStatus : int { kFound = 0, kTooOld = 1, kNotYet = 2 };

    class PDataItem : public NW::NWNodeList::Node, public SharedPacket, public NW::NWPooled<PDataItem, 64> {
    public:
        bool groupStart = false;
        uint32_t sequence = 0;
    };

    PDataQueue() = default;
    ~PDataQueue();
    PDataQueue(const PDataQueue&) = delete;
    PDataQueue& operator=(const PDataQueue&) = delete;

    uint32_t PushBack(const PPacket& packet, bool& groupStart);
    const PDataItem* Get(uint32_t sequence, int& status) const;
    uint32_t DropGroup();
    void TrimToDuration(uint32_t milliseconds);
    // Drops the oldest items while they hold more than the bytes, whatever their timestamps.
    void TrimToBytes(uint64_t bytes);
    uint64_t KeptBytes() const { return m_bytes; }
    const PPacket* FirstData() const { return m_firstData; }
    uint32_t Next() const { return m_next; }
    void Clear();

private:
    void RemoveHead();

    uint32_t m_time = 0;
    uint32_t m_next = 0;
    uint64_t m_bytes = 0;
    NW::TNodeList<PDataItem> m_items;
    PPacket* m_firstData = nullptr;
};

} // namespace RTMP
