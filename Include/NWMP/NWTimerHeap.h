#pragma once
// A binary min-heap of elements, 1-based (position 1 is the earliest). The owner supplies the
// order and learns every element's position, so that it can sift or remove an element in O(log n).

#include <cstdint>

#include "NWMP/NWMagic.h"

namespace NW {

class NWTimerHeap {
public:
    // True when the first element comes before the second.
    using Compare = bool (*)(const void* first, const void* second);
    // Tells an element its new position.
    using SetPosition = void (*)(void* element, uint32_t position);

    NWTimerHeap(Compare compare, SetPosition setPosition, uint32_t growthStep = 1024);
    ~NWTimerHeap();
    NWTimerHeap(const NWTimerHeap&) = delete;
    NWTimerHeap& operator=(const NWTimerHeap&) = delete;

    // False when the array cannot grow; the heap is then unchanged.
    bool Insert(void* element);
    void Remove(uint32_t position);
    void SiftUp(uint32_t position);
    void SiftDown(uint32_t position);

    uint32_t GetCount() const { return m_count; }
    // Null outside 1 to the count.
    void* GetAt(uint32_t position) const { return position >= 1 && position <= m_count ? m_array[position] : nullptr; }

private:
    void Place(uint32_t position, void* element);

    NWMagic m_magic{nw_fourcc("HEAP")};
    uint32_t m_capacity = 0;
    uint32_t m_growthStep;
    uint32_t m_count = 0;
    void** m_array = nullptr;
    Compare m_compare;
    SetPosition m_setPosition;
};

}  // namespace NW
