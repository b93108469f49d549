#pragma once
// The pending events of one event-driven object, in posting order. The first few records live in
// the object itself; more come from a memory pool, made when first needed (most objects never have
// more than a few events waiting, and a pool's first block is 1 KiB). Records are recycled through
// a bounded free list; once the last pending event is taken, the pool is cleared, so an idle object
// keeps no records.

#include <cstdint>

#include "NWMP/NWEvent.h"
#include "NWMP/StackMemPool.h"

namespace NW {

class NWEventItemPool {
public:
    static constexpr uint32_t kFreeCap = 100;
    static constexpr uint32_t kInlineItems = 4;

    NWEventItemPool() = default;
    NWEventItemPool(const NWEventItemPool&) = delete;
    NWEventItemPool& operator=(const NWEventItemPool&) = delete;

    // False when no record can be had.
    bool Append(const NWEvent& event);
    // Takes the first pending event; false when none is pending.
    bool TakeFirst(NWEvent* event);
    // Forgets every pending event and releases the records.
    void Clear();

    uint32_t GetCount() const { return m_count; }
    const NWEvent* First() const { return m_first ? &m_first->event : nullptr; }
    const NWEvent* Next(const NWEvent* event) const;

private:
    struct Item {
        NWEvent event;
        Item* next;
    };

    Item* NewItem();
    void ReleaseFree();

    uint32_t m_count = 0;
    Item* m_first = nullptr;
    Item* m_last = nullptr;
    Item m_inline[kInlineItems];
    uint32_t m_inlineUsed = 0;
    StackMemPool m_records{0, false};
    Item* m_free = nullptr;
    uint32_t m_freeCount = 0;
};

}  // namespace NW
