/*
 * Owns the play items and a position that moves forward one item at a time.
 */
#include "PlayList.h"

namespace RTMP {

void PlayList::Add(const char* name, int32_t start, int32_t duration)
{
    auto item = std::make_unique<PlayItem>();
    item->name.Set(name);
    item->start = start;
    item->duration = duration;
    m_items.push_back(std::move(item));
}

PlayItem* PlayList::Current() const
{
    return m_position < m_items.size() ? m_items[m_position].get() : nullptr;
}

PlayItem* PlayList::Next()
{
    // Adding to the position instead of subtracting from size() keeps an empty list from wrapping.
    if (m_position + 1 >= m_items.size()) return nullptr;
    return m_items[++m_position].get();
}

} // namespace RTMP
