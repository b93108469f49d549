#pragma once
// Fixed-size object pools: one pool per object size in the whole process, shared by every class of
// that size. A pool grows by whole blocks; it shrinks only when asked to give back its unused
// blocks. Any thread may allocate and free.

#include <cstddef>
#include <cstdint>
#include <new>

#include "NWMP/NWMutex.h"
#include "NWMP/NWNodeList.h"

namespace NW {

// One heap block of a pool: a link to the pool's previous block, then the objects back to back.
struct CPlex {
    CPlex* m_next;

    void* data() { return this + 1; }
    // Allocates count × size bytes behind the link and makes the block the chain's head. A zero
    // count or size throws NWException ("NW::CPlex::Create", "Invalid arguments").
    static CPlex* Create(CPlex*& head, uint32_t count, uint32_t size);
    // Frees every block of the chain.
    static void FreeChain(CPlex* head);
};

class NWFixedAlloc : public NWNodeList::Node {
public:
    // Objects are at least one pointer long and sized in whole pointers, so that a free object can
    // hold the free-list link and every object stays pointer-aligned.
    static constexpr uint32_t kMinObjectSize = sizeof(void*);
    static constexpr uint32_t kDefaultCount = 64;

    // The pool for objects of this size, created on the first request. A count of 0 or 1 means 64;
    // a later request for an existing size gets that pool with its first count. Throws the integer
    // 1 when the pool object cannot be allocated.
    static NWFixedAlloc* GetPool(uint32_t objectSize, uint32_t count);
    // The size a request is served with.
    static uint32_t PoolSizeFor(uint32_t objectSize);

    // One object's memory; the exception of a failed block allocation propagates.
    static void* Alloc(NWFixedAlloc* pool);
    // A null object is ignored.
    static void Free(NWFixedAlloc* pool, void* object);
    // The same for a caller that holds the pool's lock.
    void* AllocLocked();
    void FreeLocked(void* object);

    uint32_t GetObjectSize() const { return m_objectSize; }
    uint32_t GetCount() const { return m_count; }
    // Blocks taken from the heap and not given back.
    uint32_t GetBlockCount();
    // Gives every block none of whose objects is in use back to the heap; the number of blocks.
    uint32_t ReleaseUnused();
    // The same for every pool, then the heap's free memory goes back to the system (after a
    // wave of objects has gone, such as the histories of publishers that left).
    static void ReleaseUnusedInAll();
    NWMutex& GetLock() { return m_lock; }

    ~NWFixedAlloc() override;

private:
    NWFixedAlloc(uint32_t objectSize, uint32_t count) : m_objectSize(objectSize), m_count(count) {}

    uint32_t m_objectSize;
    uint32_t m_count;
    CPlex* m_blocks = nullptr;
    void* m_free = nullptr;
    NWMutex m_lock;
};

// Base of a pooled class T: its objects come from the pool of its size, which asks for Count
// objects per block. A derived class of another size uses the ordinary heap.
template <class T, uint32_t Count>
class NWPooled {
public:
    static void* operator new(std::size_t size)
    {
        if (size != sizeof(T)) return ::operator new(size);
        return NWFixedAlloc::Alloc(Pool());
    }
    static void operator delete(void* object, std::size_t size) noexcept
    {
        if (size != sizeof(T)) {
            ::operator delete(object);
            return;
        }
        NWFixedAlloc::Free(Pool(), object);
    }
    static NWFixedAlloc* Pool()
    {
        static NWFixedAlloc* const pool = NWFixedAlloc::GetPool(sizeof(T), Count);
        return pool;
    }

protected:
    NWPooled() = default;
    ~NWPooled() = default;
};

}  // namespace NW
