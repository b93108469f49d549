/*
 * Serves pool blocks from free lists before going to the heap, and takes chains of them back.
 * Sizes are counted in units, and a block's index, its units minus 1, selects its list. One lock
 * guards the lists together with the allowance, which says how many more units may be kept before
 * freed blocks go to the heap.
 */
#include "NWMP/NWMemAllocator.h"

#include "NWMP/Win32Allocator.h"

namespace NW {

// Rounded up to a multiple of 8 so that the usable bytes keep the block's 8-byte alignment.
const size_t NWMemNode::kHeaderSize = (sizeof(NWMemNode) + 7) & ~size_t(7);

NWMemAllocator::NWMemAllocator(uint32_t unitShift, size_t maxFreeBytes)
    : m_minBlock(size_t(1) << (unitShift + 1)), m_unitShift(unitShift)
{
    if (maxFreeBytes) SetMaxFree(maxFreeBytes);
}

NWMemAllocator::~NWMemAllocator()
{
    for (NWMemNode*& list : m_free) {
        while (NWMemNode* node = list) {
            list = node->next;
            Win32Allocator::Free(node);
        }
    }
}

NWMemNode* NWMemAllocator::Alloc(size_t size)
{
    size_t unit = GetUnitSize();
    size_t bytes;
    if (__builtin_add_overflow(size, NWMemNode::kHeaderSize + unit - 1, &bytes) ||
        (bytes >> m_unitShift) > UINT32_MAX)
        Win32Allocator::Exhausted();
    // With 4096-byte units and a 40-byte header, a size of 9000 becomes 9040, then 12288: 3 units,
    // index 2. The minimum of two units keeps every index at 1 or more, leaving list 0 to the
    // large blocks.
    bytes &= ~(unit - 1);
    if (bytes < m_minBlock) bytes = m_minBlock;
    auto index = static_cast<uint32_t>((bytes >> m_unitShift) - 1);
    NWMemNode* node = TakeFree(index);
    if (!node) {
        node = static_cast<NWMemNode*>(Win32Allocator::Allocate(bytes));
        node->index = index;
        node->endp = reinterpret_cast<char*>(node) + bytes;
    }
    // A reused block keeps its index and endp, since it may be larger than requested.
    node->next = nullptr;
    node->ref = nullptr;
    node->freeUnits = 0;
    node->firstAvail = node->begin();
    return node;
}

NWMemNode* NWMemAllocator::TakeFree(uint32_t index)
{
    NWMutexLock hold(m_freeLock);
    NWMemNode* node = nullptr;
    if (index <= m_maxIndex) {
        // m_maxIndex is the highest filled list from 1 to 19, or 0 if all are empty, so the search
        // for a larger block can stop there.
        uint32_t i = index;
        while (!m_free[i] && i < m_maxIndex) ++i;
        node = m_free[i];
        if (!node) return nullptr;
        m_free[i] = node->next;
        if (!m_free[i] && i == m_maxIndex) {
            do {
                --m_maxIndex;
            } while (m_maxIndex > 0 && !m_free[m_maxIndex]);
        }
    } else {
        NWMemNode** ref = &m_free[0];
        while (*ref && (*ref)->index < index) ref = &(*ref)->next;
        node = *ref;
        if (!node) return nullptr;
        *ref = node->next;
    }
    // Taking a block out makes room for keeping others, up to the limit.
    m_allowance += node->index;
    if (m_allowance > m_maxFreeUnits) m_allowance = m_maxFreeUnits;
    return node;
}

void NWMemAllocator::FreeChain(NWMemNode* chain)
{
    // Blocks over the limit are collected here and freed after the lock is dropped, so heap calls
    // do not hold up other threads.
    NWMemNode* release = nullptr;
    {
        NWMutexLock hold(m_freeLock);
        while (NWMemNode* node = chain) {
            chain = node->next;
            uint32_t index = node->index;
            if (m_maxFreeUnits && index > m_allowance) {
                node->next = release;
                release = node;
                continue;
            }
            uint32_t list = index < kMaxIndex ? index : 0;
            if (list && !m_free[list] && list > m_maxIndex) m_maxIndex = list;
            node->next = m_free[list];
            m_free[list] = node;
            m_allowance = m_allowance > index ? m_allowance - index : 0;
        }
    }
    while (NWMemNode* node = release) {
        release = node->next;
        Win32Allocator::Free(node);
    }
}

void NWMemAllocator::SetMaxFree(size_t bytes)
{
    NWMutexLock hold(m_freeLock);
    size_t unit = GetUnitSize();
    auto limit = static_cast<uint32_t>((bytes + unit - 1) >> m_unitShift);
    // Shifts the allowance by the change in limit: with 4 of 10 left, a limit of 20 leaves 14, and
    // a limit of 5 leaves 0. Blocks already kept stay in their lists.
    int64_t allowance = int64_t(m_allowance) + limit - m_maxFreeUnits;
    if (allowance < 0) allowance = 0;
    m_maxFreeUnits = limit;
    m_allowance = allowance > limit ? limit : static_cast<uint32_t>(allowance);
}

uint32_t NWMemAllocator::GetFreeBlockCount(uint32_t list)
{
    NWMutexLock hold(m_freeLock);
    uint32_t n = 0;
    for (NWMemNode* node = list < kMaxIndex ? m_free[list] : nullptr; node; node = node->next) ++n;
    return n;
}

}  // namespace NW
