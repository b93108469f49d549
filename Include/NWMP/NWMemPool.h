#pragma once
// Arena pools: many small allocations carved out of large blocks and released together when the
// pool is cleared or destroyed. A pool is not locked (one thread allocates at a time); its
// reference count is atomic, so its holders may be copied and released on any thread.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "NWMP/NWMemAllocator.h"

namespace NW {

class NWMemPool {
public:
    using CleanupFunction = void (*)(void* data);

    // A pool living in the first block it takes from the allocator (null: the global pool's
    // allocator); its first block is the allocator's smallest. Reference count 0.
    static NWMemPool* Create(NWMemAllocator* allocator);

    // At least size bytes, 8-byte aligned, uninitialised.
    void* Alloc(size_t size);
    // Up to n bytes, stopping at a zero byte, then a terminator; null for a null text.
    char* StrNDup(const char* text, size_t n);
    // Grows in place when the block is the last allocation of its pool block and there is room,
    // else copies into a new allocation (the old bytes stay until the pool is cleared).
    void* Realloc(void* block, size_t oldSize, size_t newSize);
    // The pool block holding the address, or null.
    NWMemNode* FindBlock(const void* address) const;

    // Runs the cleanups and gives back every block but the first.
    void Clear();
    // Runs the cleanups, gives back every block and, when this pool owns its allocator, deletes it.
    void Destroy();

    void AddRef() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference and destroys the pool at 0; returns the remaining count. Dropping a
    // reference that is not there is a double release: it is logged, asserted, and the count stays.
    int DecRef();
    int GetRefCount() const { return m_refCount.load(std::memory_order_relaxed); }

    // Runs the function with the data when the pool is cleared or destroyed, latest first.
    void RegisterCleanup(void* data, CleanupFunction function);

    NWMemAllocator* GetAllocator() const { return m_allocator; }
    const char* GetTag() const { return m_tag; }
    // Blocks in the ring.
    uint32_t GetBlockCount() const;

private:
    friend void nw_mem_pool_global_init_once();
    struct Cleanup {
        Cleanup* next;
        void* data;
        CleanupFunction function;
    };

    NWMemPool(NWMemAllocator* allocator, NWMemNode* self);
    void RunCleanups();
    NWMemNode* DetachOtherBlocks();

    NWMemAllocator* m_allocator;
    const char* m_tag = nullptr;
    NWMemNode* m_active;
    NWMemNode* m_self;
    char* m_selfFirstAvail;
    Cleanup* m_cleanups = nullptr;
    std::atomic<int32_t> m_refCount{0};
};

// The process-wide allocators and pool, created once on first use and never destroyed: the global
// allocator (4096-byte units, 512 MiB kept free), the global pool on it (tag "global_pool") and the
// shared small allocator (512-byte units, 1 GiB kept free).
NWMemAllocator* nw_mem_global_allocator();
NWMemPool* nw_mem_global_pool();
NWMemAllocator* nw_mem_small_allocator();

}  // namespace NW
