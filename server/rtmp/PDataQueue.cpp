/*
 * Keeps a publisher's recent data messages in a list ordered by sequence number, with the first
 * one held apart in m_firstData. PushBack numbers and copies each message, Get finds one by
 * number, and the trimming methods remove from the head only, which keeps the order intact.
 * m_bytes follows every addition and removal.
 */
#include "PDataQueue.h"

#include "NWMP/NWLogFunctions.h"

namespace RTMP {

namespace {

constexpr uint32_t kDataType = 18;

uint64_t Footprint(const PDataQueue::PDataItem& item)
{
    return sizeof item + item.packet.m_payload.GetCapacity();
}

} // namespace

PDataQueue::~PDataQueue()
{
    Clear();
}

void PDataQueue::Clear()
{
    // Going through RemoveHead also brings m_bytes back to 0.
    while (!m_items.IsEmpty())
        RemoveHead();
    delete m_firstData;
    m_firstData = nullptr;
    m_time = 0;
    m_next = 0;
}

uint32_t PDataQueue::PushBack(const PPacket& packet, bool& groupStart)
{
    groupStart = false;
    // The number is taken before the type check, so a refused message leaves a gap.
    uint32_t sequence = m_next++;
    if (packet.m_header.type != kDataType) {
        NW::nw_log_error(__FILE__, __LINE__, "RTMP::PDataQueue::PushBack",
                         "Try to add NONE-AUDIO packet into audio packet queue");
        return kNoSequence;
    }
    // Message 0 goes only into m_firstData and never into the list, so trimming cannot drop it.
    if (sequence == 0) {
        delete m_firstData;
        m_firstData = new PPacket(packet);
        m_firstData->m_header.channel = 0;
        return sequence;
    }
    PDataItem* item = new PDataItem;
    item->packet.Assign(packet);
    // Numbers 12, 24, 36 and so on start a group; the first group therefore has at most 1 to 11.
    item->groupStart = sequence % kGroupSize == 0;
    item->sequence = sequence;
    m_time = packet.m_header.timestamp;
    item->packet.m_header.flags |= PHeader::kAbsoluteTimestamp;
    item->packet.m_header.timestamp = m_time;
    m_items.AddTail(item);
    m_bytes += Footprint(*item);
    groupStart = item->groupStart;
    return sequence;
}

const PDataQueue::PDataItem* PDataQueue::Get(uint32_t sequence, int& status) const
{
    if (m_items.IsEmpty() || sequence >= m_next) {
        status = kNotYet;
        return nullptr;
    }
    for (PDataItem* item = m_items.Begin(); item != nullptr; item = m_items.NextOf(item)) {
        if (item->sequence == sequence) {
            status = kFound;
            return item;
        }
        // Numbers rise along the list, so passing the wanted one proves it absent: in 5, 7 a
        // search for 6 ends at 7.
        if (item->sequence > sequence)
            break;
    }
    status = kTooOld;
    return nullptr;
}

uint32_t PDataQueue::DropGroup()
{
    uint32_t removed = 0;
    while (PDataItem* item = m_items.IsEmpty() ? nullptr : m_items.Begin()) {
        // The head is removed even when it starts a group. From 10, 11, 12 this drops 10 and 11
        // and stops at 12.
        if (removed > 0 && item->groupStart)
            break;
        RemoveHead();
        ++removed;
    }
    return removed;
}

void PDataQueue::RemoveHead()
{
    // The list must not be empty here; each caller checks first.
    PDataItem* item = m_items.RemoveHead();
    m_bytes -= Footprint(*item);
    item->Release();
}

void PDataQueue::TrimToBytes(uint64_t bytes)
{
    while (!m_items.IsEmpty() && m_bytes > bytes)
        RemoveHead();
}

void PDataQueue::TrimToDuration(uint32_t milliseconds)
{
    while (!m_items.IsEmpty()) {
        uint32_t oldest = m_items.Begin()->packet.m_header.timestamp;
        // The first test guards the unsigned subtraction: with m_time 100 and an oldest of 500 the
        // difference would wrap to 4294966896 and empty groups needlessly.
        if (m_time < oldest || m_time - oldest <= milliseconds)
            break;
        DropGroup();
    }
}

} // namespace RTMP
