/*
 * Keeps an array-based binary heap in which the parent of position p is p / 2 and its children are
 * 2p and 2p + 1. Elements are moved through Place, which reports each new position to its owner,
 * so a stored position can be used for a later sift or removal. The heap does not own its elements
 * and takes no lock.
 */
#include "NWMP/NWTimerHeap.h"

#include <cstring>
#include <new>

namespace NW {

NWTimerHeap::NWTimerHeap(Compare compare, SetPosition setPosition, uint32_t growthStep)
    : m_growthStep(growthStep ? growthStep : 1024), m_compare(compare), m_setPosition(setPosition)
{
}

NWTimerHeap::~NWTimerHeap() { delete[] m_array; }

void NWTimerHeap::Place(uint32_t position, void* element)
{
    m_array[position] = element;
    m_setPosition(element, position);
}

bool NWTimerHeap::Insert(void* element)
{
    // Slot 0 is unused, so the array needs count + 2 entries for one more element.
    if (m_count + 1 >= m_capacity) {
        // The first growth by 1024 gives room for 1023 elements, because slot 0 stays empty.
        uint32_t capacity = m_capacity + m_growthStep;
        void** grown = new (std::nothrow) void*[capacity]();
        if (!grown) return false;
        if (m_array) std::memcpy(grown, m_array, sizeof(void*) * (m_count + 1));
        delete[] m_array;
        m_array = grown;
        m_capacity = capacity;
    }
    ++m_count;
    Place(m_count, element);
    SiftUp(m_count);
    return true;
}

void NWTimerHeap::SiftUp(uint32_t position)
{
    void* element = m_array[position];
    // Parents slide down into the gap and the element is written once at the end; equal elements
    // are not swapped.
    while (position > 1 && m_compare(element, m_array[position / 2])) {
        Place(position, m_array[position / 2]);
        position /= 2;
    }
    Place(position, element);
}

void NWTimerHeap::SiftDown(uint32_t position)
{
    void* element = m_array[position];
    while (position * 2 <= m_count) {
        uint32_t child = position * 2;
        if (child + 1 <= m_count && m_compare(m_array[child + 1], m_array[child])) ++child;
        if (m_compare(element, m_array[child])) break;
        Place(position, m_array[child]);
        position = child;
    }
    Place(position, element);
}

void NWTimerHeap::Remove(uint32_t position)
{
    if (position < 1 || position > m_count) return;
    void* removed = m_array[position];
    void* last = m_array[m_count];
    m_array[m_count] = nullptr;
    --m_count;
    if (position > m_count) return;
    Place(position, last);
    // The last element may come from another branch, so it can belong higher or lower. With 1, 10,
    // 2, 11, 12, 3 in positions 1 to 6, removing position 4 puts 3 below 10, and it must move up.
    if (m_compare(last, removed))
        SiftUp(position);
    else
        SiftDown(position);
}

}  // namespace NW
