/*
 * Hands out fixed-size objects from larger blocks, with one shared pool per rounded size. GetPool
 * finds or makes the pool in a process-wide registry; Alloc and Free then work on its free list
 * under the pool's own lock. A free object holds the link to the next one in its own first bytes,
 * so the list needs no extra memory. Blocks go back to the heap only through ReleaseUnused or the
 * pool's destructor.
 */
#include "NWMP/NWFixedAlloc.h"

#include <malloc.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "NWMP/NWCallOnce.h"
#include "NWMP/NWException.h"

namespace NW {
namespace {

// Created once and never destroyed: pools outlive every static destructor.
struct Registry {
    NWNodeList pools;
    NWMutex lock;
};
// Raw storage has no destructor to run at exit; the registry is constructed in it on first use.
alignas(Registry) unsigned char g_registryStorage[sizeof(Registry)];
Registry* g_registry = nullptr;
NWOnceState g_registryOnce;

void nw_fixed_alloc_init_registry() { g_registry = new (g_registryStorage) Registry; }

}  // namespace

CPlex* CPlex::Create(CPlex*& head, uint32_t count, uint32_t size)
{
    if (count == 0 || size == 0) throw NWException("NW::CPlex::Create", "Invalid arguments");
    // Header and objects share one allocation. Widening count first keeps the product from
    // wrapping at 32 bits.
    auto* block = reinterpret_cast<CPlex*>(new unsigned char[sizeof(CPlex) + size_t(count) * size]);
    block->m_next = head;
    head = block;
    return block;
}

void CPlex::FreeChain(CPlex* head)
{
    while (head) {
        // Read before the block that holds it is deleted.
        CPlex* next = head->m_next;
        delete[] reinterpret_cast<unsigned char*>(head);
        head = next;
    }
}

uint32_t NWFixedAlloc::PoolSizeFor(uint32_t objectSize)
{
    if (objectSize < kMinObjectSize) return kMinObjectSize;
    // Rounds up to a multiple of the minimum: an exact multiple stays, one byte more moves to the
    // next. Nearby sizes thus share a pool.
    return (objectSize + kMinObjectSize - 1) / kMinObjectSize * kMinObjectSize;
}

NWFixedAlloc* NWFixedAlloc::GetPool(uint32_t objectSize, uint32_t count)
{
    uint32_t size = PoolSizeFor(objectSize);
    nw_call_once(g_registryOnce, nw_fixed_alloc_init_registry);
    // Held across both search and insertion, so two threads cannot create separate pools for one
    // size.
    NWMutexLock hold(g_registry->lock);
    for (auto* n = g_registry->pools.Begin(); n != g_registry->pools.End(); n = n->Next()) {
        auto* pool = static_cast<NWFixedAlloc*>(n);
        if (pool->m_objectSize == size) return pool;
    }
    // The count matters only to the call that creates the pool; 0 and 1 select the default.
    auto* pool = new (std::nothrow) NWFixedAlloc(size, count > 1 ? count : kDefaultCount);
    if (!pool) throw 1;
    g_registry->pools.AddTail(pool);
    return pool;
}

void* NWFixedAlloc::Alloc(NWFixedAlloc* pool)
{
    NWMutexLock hold(pool->m_lock);
    return pool->AllocLocked();
}

// The object must come from this same pool and be freed once; a second free would link the list
// into a loop.
void NWFixedAlloc::Free(NWFixedAlloc* pool, void* object)
{
    if (!object) return;
    NWMutexLock hold(pool->m_lock);
    pool->FreeLocked(object);
}

void* NWFixedAlloc::AllocLocked()
{
    if (!m_free) {
        CPlex* block = CPlex::Create(m_blocks, m_count, m_objectSize);
        // Threaded from the last object to the first, so a fresh block goes out in address order.
        auto* base = static_cast<unsigned char*>(block->data());
        // With three objects, 2, 1 and 0 are pushed in turn, leaving 0 at the head.
        for (uint32_t i = m_count; i-- > 0;) FreeLocked(base + size_t(i) * m_objectSize);
    }
    void* object = m_free;
    // The link is read out of the object itself. The memory is not cleared, so the caller finds
    // leftover bytes.
    m_free = *static_cast<void**>(object);
    return object;
}

void NWFixedAlloc::FreeLocked(void* object)
{
    *static_cast<void**>(object) = m_free;
    m_free = object;
}

uint32_t NWFixedAlloc::GetBlockCount()
{
    NWMutexLock hold(m_lock);
    uint32_t n = 0;
    for (CPlex* b = m_blocks; b; b = b->m_next) ++n;
    return n;
}

// Counts the free objects in each block; a block whose count reaches m_count has none in use and
// can go. The pool lock is held throughout, so allocations wait.
uint32_t NWFixedAlloc::ReleaseUnused()
{
    NWMutexLock hold(m_lock);
    std::vector<CPlex*> blocks;
    for (CPlex* b = m_blocks; b; b = b->m_next) blocks.push_back(b);
    std::sort(blocks.begin(), blocks.end(), std::less<CPlex*>());
    // The block an object lies in, by address.
    auto blockOf = [&](void* object) {
        auto* at = static_cast<unsigned char*>(object);
        // Finds the first block starting above the address and steps back one. With blocks at 1000
        // and 5000, an object at 1100 finds index 1 and so belongs to block 0.
        auto next = std::upper_bound(blocks.begin(), blocks.end(), at,
                                     [](unsigned char* p, CPlex* b) { return p < reinterpret_cast<unsigned char*>(b); });
        return size_t(next - blocks.begin()) - 1;
    };
    std::vector<uint32_t> freeCount(blocks.size(), 0);
    for (void* f = m_free; f; f = *static_cast<void**>(f)) ++freeCount[blockOf(f)];
    uint32_t released = 0;
    for (uint32_t count : freeCount) released += count == m_count ? 1 : 0;
    if (released == 0) return 0;
    // The free list keeps its order without the objects of the blocks that go.
    void** tail = &m_free;
    for (void* f = m_free; f;) {
        void* next = *static_cast<void**>(f);
        if (freeCount[blockOf(f)] != m_count) {
            *tail = f;
            tail = static_cast<void**>(f);
        }
        f = next;
    }
    *tail = nullptr;
    // Blocks are deleted only after the free list has been filtered, because its links lie inside
    // them. Walking by the address of the link removes the head and later blocks alike.
    CPlex** link = &m_blocks;
    while (*link) {
        CPlex* block = *link;
        auto index = size_t(std::lower_bound(blocks.begin(), blocks.end(), block) - blocks.begin());
        if (freeCount[index] == m_count) {
            *link = block->m_next;
            delete[] reinterpret_cast<unsigned char*>(block);
        } else {
            link = &block->m_next;
        }
    }
    return released;
}

void NWFixedAlloc::ReleaseUnusedInAll()
{
    nw_call_once(g_registryOnce, nw_fixed_alloc_init_registry);
    {
        // Pool locks are taken inside the registry lock, so a thread holding a pool lock must not
        // call this or GetPool.
        NWMutexLock hold(g_registry->lock);
        for (auto* n = g_registry->pools.Begin(); n != g_registry->pools.End(); n = n->Next())
            static_cast<NWFixedAlloc*>(n)->ReleaseUnused();
    }
    // Asks glibc to return the freed heap memory to the system, after the registry lock is
    // released.
    malloc_trim(0);
}

// Objects still handed out become invalid with their blocks.
NWFixedAlloc::~NWFixedAlloc() { CPlex::FreeChain(m_blocks); }

}  // namespace NW
