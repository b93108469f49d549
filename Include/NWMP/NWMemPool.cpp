/*
 * Hands out memory by moving a pointer through blocks linked in a ring, and gives it back only as
 * a whole in Clear or Destroy. The pool object itself lies in its first block, m_self, which stays
 * with it until Destroy. When the active block is too full, another takes its place and the old
 * one is sorted back by its free room. Cleanups run before the blocks go back to the allocator.
 */
#include "NWMP/NWMemPool.h"

#include <cassert>
#include <cstring>
#include <new>

#include "NWMP/NWCallOnce.h"
#include "NWMP/NWLogFunctions.h"
#include "NWMP/Win32Allocator.h"

namespace NW {
namespace {

constexpr size_t Align8(size_t n) { return (n + 7) & ~size_t(7); }
constexpr size_t kPoolFieldsSize = Align8(sizeof(NWMemPool));

NWMemAllocator* g_globalAllocator = nullptr;
// The global pool lives at the start of this block; holding the block's own address keeps it
// reachable for leak checkers.
NWMemNode* g_globalPoolBlock = nullptr;
NWMemAllocator* g_smallAllocator = nullptr;
NWOnceState g_globalOnce;

// Inserts node into the ring before point.
void RingInsert(NWMemNode* node, NWMemNode* point)
{
    // Takes over the word that pointed to point, so no search for the predecessor is needed.
    node->ref = point->ref;
    *node->ref = node;
    node->next = point;
    point->ref = &node->next;
}

void RingRemove(NWMemNode* node)
{
    *node->ref = node->next;
    node->next->ref = node->ref;
}

size_t Room(const NWMemNode* node) { return static_cast<size_t>(node->endp - node->firstAvail); }

}  // namespace

void nw_mem_pool_global_init_once()
{
    g_globalAllocator = new NWMemAllocator(12, 0);
    // The allocator is passed explicitly: null would make Create enter GlobalInit again while it
    // is still running.
    NWMemPool* pool = NWMemPool::Create(g_globalAllocator);
    g_globalPoolBlock = pool->m_self;
    pool->m_tag = "global_pool";
    // Makes the pool the allocator's owner, so Destroy on the pool deletes the allocator too.
    g_globalAllocator->SetOwner(pool);
    g_globalAllocator->SetMaxFree(536870912);
    g_smallAllocator = new NWMemAllocator(9, 1073741824);
}

static void GlobalInit() { nw_call_once(g_globalOnce, nw_mem_pool_global_init_once); }

NWMemAllocator* nw_mem_global_allocator()
{
    GlobalInit();
    return g_globalAllocator;
}

NWMemPool* nw_mem_global_pool()
{
    GlobalInit();
    // Create places the pool at the first usable byte of its block, which is what begin() returns.
    return reinterpret_cast<NWMemPool*>(g_globalPoolBlock->begin());
}

NWMemAllocator* nw_mem_small_allocator()
{
    GlobalInit();
    return g_smallAllocator;
}

// Create has already moved firstAvail past the pool object, so the position saved here lets Clear
// rewind without overwriting it.
NWMemPool::NWMemPool(NWMemAllocator* allocator, NWMemNode* self)
    : m_allocator(allocator), m_active(self), m_self(self), m_selfFirstAvail(self->firstAvail)
{
}

NWMemPool* NWMemPool::Create(NWMemAllocator* allocator)
{
    if (!allocator) allocator = nw_mem_global_allocator();
    NWMemNode* node = allocator->Alloc(allocator->GetMinBlockSize() - NWMemNode::kHeaderSize - kPoolFieldsSize);
    // A ring of one block points to itself in both links, so insertion and removal need no empty
    // case.
    node->next = node;
    node->ref = &node->next;
    char* at = node->firstAvail;
    node->firstAvail += kPoolFieldsSize;
    return new (at) NWMemPool(allocator, node);
}

void* NWMemPool::Alloc(size_t size)
{
    // Rounding up to 8 would wrap to a small number for sizes this close to the maximum.
    if (size > SIZE_MAX - 7) Win32Allocator::Exhausted();
    size = Align8(size);
    NWMemNode* active = m_active;
    // Only relinking takes the ring lock, not this path, so two threads must not allocate from one
    // pool at the same time. A size of 0 returns the current position without moving it.
    if (size <= Room(active)) {
        void* result = active->firstAvail;
        active->firstAvail += size;
        return result;
    }
    // The blocks behind the active one are sorted by free units, so the next one is the only
    // candidate tried before asking the allocator.
    NWMemNode* node = active->next;
    bool reuse = node != active && size <= Room(node);
    if (reuse) {
        NWMutexLock hold(m_allocator->GetRingLock());
        RingRemove(node);
    } else {
        node = m_allocator->Alloc(size);
    }
    node->freeUnits = 0;
    void* result = node->firstAvail;
    node->firstAvail += size;

    NWMutexLock hold(m_allocator->GetRingLock());
    RingInsert(node, active);
    m_active = node;
    // Keep the blocks after the active one sorted by descending room.
    auto freeUnits = static_cast<uint32_t>(Room(active) / m_allocator->GetUnitSize());
    active->freeUnits = freeUnits;
    NWMemNode* after = active->next;
    // The old active block now follows the new one. If it has 1 free unit and the blocks after it
    // have 3, 2 and 0, the loop stops at the last and the block is put before it. Reaching node
    // means the whole ring was passed.
    if (freeUnits >= after->freeUnits || after == node) return result;
    do {
        after = after->next;
    } while (after != node && freeUnits < after->freeUnits);
    RingRemove(active);
    RingInsert(active, after);
    return result;
}

char* NWMemPool::StrNDup(const char* text, size_t n)
{
    if (!text) return nullptr;
    const void* end = std::memchr(text, 0, n);
    // Without a zero in the first n characters exactly n are copied, so the text need not be
    // terminated: "hello" with 3 gives "hel".
    size_t length = end ? static_cast<size_t>(static_cast<const char*>(end) - text) : n;
    auto* copy = static_cast<char*>(Alloc(length + 1));
    std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

void* NWMemPool::Realloc(void* block, size_t oldSize, size_t newSize)
{
    if (!block) return Alloc(newSize);
    size_t oldAligned = Align8(oldSize), newAligned = Align8(newSize);
    // Growth within the rounding is free, as 20 to 24 bytes, and shrinking gives nothing back.
    if (newAligned <= oldAligned) return block;
    NWMemNode* node = FindBlock(block);
    // Extends in place only if the allocation is the last one in its block. Going from 20 to 40
    // bytes moves firstAvail by 40 - 24 = 16. Otherwise the old bytes stay occupied until the pool
    // is cleared.
    if (node && static_cast<char*>(block) + oldAligned == node->firstAvail &&
        newAligned - oldAligned <= Room(node)) {
        node->firstAvail += newAligned - oldAligned;
        return block;
    }
    void* grown = Alloc(newAligned);
    // Only the caller's own bytes are copied: a block from elsewhere may end right at oldSize.
    std::memcpy(grown, block, oldSize);
    return grown;
}

NWMemNode* NWMemPool::FindBlock(const void* address) const
{
    auto* at = static_cast<const char*>(address);
    NWMemNode* node = m_active;
    do {
        if (at > reinterpret_cast<const char*>(node) && at < node->endp) return node;
        node = node->next;
    } while (node != m_active);
    return nullptr;
}

void NWMemPool::RegisterCleanup(void* data, CleanupFunction function)
{
    auto* record = static_cast<Cleanup*>(Alloc(sizeof(Cleanup)));
    *record = {m_cleanups, data, function};
    // New records go to the front, so cleanups run in reverse order of registration.
    m_cleanups = record;
}

void NWMemPool::RunCleanups()
{
    while (Cleanup* record = m_cleanups) {
        // Unlinked before the call, so a function that throws is not run twice and one that
        // registers another cleanup has it run in this same loop.
        m_cleanups = record->next;
        try {
            record->function(record->data);
        } catch (...) {
            nw_log_error(__FILE__, __LINE__, "NW::NWMemPool::RunCleanups",
                         "Unexcepted occured with clean up function.");
        }
    }
}

NWMemNode* NWMemPool::DetachOtherBlocks()
{
    NWMutexLock hold(m_allocator->GetRingLock());
    if (m_self->next == m_self) return nullptr;
    NWMemNode* chain = m_self->next;
    *m_self->ref = nullptr;  // the last block of the ring ends the chain
    m_self->next = m_self;
    m_self->ref = &m_self->next;
    return chain;
}

void NWMemPool::Clear()
{
    // Has to come first, because the records, and possibly their data, lie in the blocks released
    // below.
    RunCleanups();
    // The active block may be among those released, so allocation returns to the first block.
    m_active = m_self;
    m_self->firstAvail = m_selfFirstAvail;
    if (NWMemNode* chain = DetachOtherBlocks()) m_allocator->FreeChain(chain);
}

void NWMemPool::Destroy()
{
    RunCleanups();
    // The pool object lies inside self, so whatever is needed after its destructor is copied to
    // locals first.
    NWMemAllocator* allocator = m_allocator;
    NWMemNode* self = m_self;
    NWMemNode* chain = DetachOtherBlocks();
    self->next = chain;
    bool ownsAllocator = allocator->GetOwner() == this;
    this->~NWMemPool();
    allocator->FreeChain(self);
    // Comes last, as FreeChain still uses the allocator; its destructor then frees the blocks kept
    // in the lists.
    if (ownsAllocator) delete allocator;
}

int NWMemPool::DecRef()
{
    int32_t count = m_refCount.load(std::memory_order_relaxed);
    do {
        if (count <= 0) {
            nw_log_error(__FILE__, __LINE__, "NW::NWMemPool::DecRef",
                         "NWMemPool::DefRef(), m_nRefCount is already 0");
            assert(!"NWMemPool::DecRef on a pool without references");
            return count;
        }
    } while (!m_refCount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel));
    if (count == 1) Destroy();
    // Uses the local count, since the pool no longer exists after Destroy.
    return count - 1;
}

uint32_t NWMemPool::GetBlockCount() const
{
    uint32_t n = 0;
    const NWMemNode* node = m_self;
    do {
        ++n;
        node = node->next;
    } while (node != m_self);
    return n;
}

}  // namespace NW
