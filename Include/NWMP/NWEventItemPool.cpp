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
    item->next = &m_tail;
    item->prev = m_tail.prev;
    m_tail.prev->next = item;
    m_tail.prev = item;
    ++m_count;
    return true;
}

bool NWEventItemPool::TakeFirst(NWEvent* event)
{
    if (m_count == 0) return false;
    Item* item = m_head.next;
    *event = item->event;
    m_head.next = item->next;
    item->next->prev = &m_head;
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
    m_head.next = &m_tail;
    m_tail.prev = &m_head;
    m_count = 0;
    ReleaseFree();
}

const NWEvent* NWEventItemPool::Next(const NWEvent* event) const
{
    const Item* item = reinterpret_cast<const Item*>(reinterpret_cast<const char*>(event) - offsetof(Item, event));
    return item->next == &m_tail ? nullptr : &item->next->event;
}

NWEventItemPool::Item* NWEventItemPool::NewItem()
{
    if (m_inlineUsed < kInlineItems) return &m_inline[m_inlineUsed++];
    if (!m_records.GetPool()) m_records = StackMemPool();
    return static_cast<Item*>(m_records.Calloc(sizeof(Item)));
}

void NWEventItemPool::ReleaseFree()
{
    m_free = nullptr;
    m_freeCount = 0;
    m_inlineUsed = 0;
    m_records.Clear();
}

}  // namespace NW
