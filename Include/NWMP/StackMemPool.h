#pragma once
// The holder of one reference to a memory pool: the interface the rest of the system uses. Copies
// share the pool; the last holder to go destroys it.

#include <cstddef>

#include "NWMP/NWMemPool.h"

namespace NW {

class StackMemPool {
public:
    // A new pool on the shared small allocator, in one 1024-byte block.
    StackMemPool();
    // Holds nothing unless create is set, in which case Create(privateAllocator) runs.
    StackMemPool(int privateAllocator, bool create);
    StackMemPool(const StackMemPool& other);
    StackMemPool& operator=(const StackMemPool& other);
    ~StackMemPool();

    // With the flag clear, a pool on the global allocator (one 8192-byte block); with it set, a
    // pool on an allocator of its own (512-byte units, no free limit) that goes with the pool.
    // A pool already held is released first.
    bool Create(int privateAllocator);
    void Release();
    // Clears the pool, but only when this is its only holder.
    void Clear();

    // All return null when no pool is held (the copies also for a null source).
    void* Alloc(size_t size);
    // Zero-filled, rounded up to a multiple of 8.
    void* Calloc(size_t size);
    // count × size zero-filled bytes; null when the product does not fit.
    void* CallocArray(size_t count, size_t size);
    char* StrDup(const char* text);
    char* StrNDup(const char* text, size_t n);
    void* MemDup(const void* bytes, size_t length);
    void* Realloc(void* block, size_t oldSize, size_t newSize);

    NWMemPool* GetPool() const { return m_pool; }
    bool operator!=(const StackMemPool& other) const { return m_pool != other.m_pool; }
    bool operator==(const StackMemPool& other) const { return m_pool == other.m_pool; }

private:
    void Adopt(NWMemPool* pool);

    NWMemPool* m_pool = nullptr;
};

}  // namespace NW
