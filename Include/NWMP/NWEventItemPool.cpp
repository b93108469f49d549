/*
 * Keeps a singly linked queue in posting order. Append draws a record from the free list, then the
 * inline array, then the memory pool, and TakeFirst hands records back. The object does no
 * locking.
 */
#include "NWMP/NWEventItemPool.h"

#include <cstddef>

namespace NW {

bool NWEventItemPool::Append(const NWEvent& event)
{
    Item* item = m_free;
    if (item) {
        m_free = item->next;
        --m_freeCount;
    } else {
        item = NewItem();
        if (!item) return false;
    }
    item->event = event;
    item->next = nullptr;
    if (m_last) m_last->next = item;
    else m_first = item;
    m_last = item;
    ++m_count;
    return true;
}

bool NWEventItemPool::TakeFirst(NWEvent* event)
{
    if (m_count == 0) return false;
    Item* item = m_first;
    *event = item->event;
    m_first = item->next;
    if (!m_first) m_last = nullptr;
    // Past the cap a record is just unlinked; its memory stays in the pool until ReleaseFree.
    if (m_freeCount < kFreeCap) {
        item->next = m_free;
        m_free = item;
        ++m_freeCount;
    }
    if (--m_count == 0) ReleaseFree();
    return true;
}

void NWEventItemPool::Clear()
{
    m_first = nullptr;
    m_last = nullptr;
    m_count = 0;
    ReleaseFree();
}

// The event must come from First or Next: its address is stepped back to the enclosing record.
const NWEvent* NWEventItemPool::Next(const NWEvent* event) const
{
    const Item* item = reinterpret_cast<const Item*>(reinterpret_cast<const char*>(event) - offsetof(Item, event));
    return item->next ? &item->next->event : nullptr;
}

NWEventItemPool::Item* NWEventItemPool::NewItem()
{
    if (m_inlineUsed < kInlineItems) return &m_inline[m_inlineUsed++];
    if (!m_records.GetPool()) m_records = StackMemPool();
    return static_cast<Item*>(m_records.Calloc(sizeof(Item)));
}

// Valid only with nothing pending, since inline slots are handed out again from index 0.
void NWEventItemPool::ReleaseFree()
{
    m_free = nullptr;
    m_freeCount = 0;
    m_inlineUsed = 0;
    m_records.Clear();
}

}  // namespace NW
