/*
 * Manages one counted reference to a memory pool and forwards allocations to it. Adopt takes a
 * reference and Release gives it up, and construction, assignment and Create are built on that
 * pair. An empty holder is a valid state in which allocations give null.
 */
#include "NWMP/StackMemPool.h"

#include <cstring>
#include <new>

#include "NWMP/NWException.h"

namespace NW {

StackMemPool::StackMemPool()
{
    NWMemAllocator* small = nw_mem_small_allocator();
    // Falls back to the global allocator when there is no small one.
    Adopt(NWMemPool::Create(small ? small : nw_mem_global_allocator()));
}

StackMemPool::StackMemPool(int privateAllocator, bool create)
{
    if (create) Create(privateAllocator);
}

StackMemPool::StackMemPool(const StackMemPool& other)
{
    if (other.m_pool) Adopt(other.m_pool);
}

StackMemPool& StackMemPool::operator=(const StackMemPool& other)
{
    if (m_pool != other.m_pool) {
        NWMemPool* pool = other.m_pool;
        // The new pool is read and referenced before the old one is released, because other may
        // itself lie in memory of the old pool.
        if (pool) pool->AddRef();
        Release();
        m_pool = pool;
    }
    return *this;
}

StackMemPool::~StackMemPool() { Release(); }

// Does not release a pool already held, so callers must have an empty holder.
void StackMemPool::Adopt(NWMemPool* pool)
{
    pool->AddRef();
    m_pool = pool;
}

// The old pool is gone even when creation fails. A failure on the global allocator throws, as does
// running out of memory for a private one; a private pool that cannot be made gives false.
bool StackMemPool::Create(int privateAllocator)
{
    Release();
    if (!privateAllocator) {
        try {
            Adopt(NWMemPool::Create(nw_mem_global_allocator()));
        } catch (const NWException&) {
            throw NWException("NW::StackMemPool::Create", "Failed to create Memory Pool.");
        }
        return true;
    }
    auto* allocator = new (std::nothrow) NWMemAllocator(9, 0);
    if (!allocator) throw NWException("NW::StackMemPool::Create", "No enough memory.");
    NWMemPool* pool;
    try {
        pool = NWMemPool::Create(allocator);
    } catch (const NWException&) {
        delete allocator;
        return false;
    }
    // Ties the private allocator to the pool; until this point a failure has to delete it here.
    allocator->SetOwner(pool);
    Adopt(pool);
    return true;
}

void StackMemPool::Release()
{
    if (!m_pool) return;
    NWMemPool* pool = m_pool;
    // Cleared before DecRef, which may destroy the pool and with it a holder that lives in its
    // memory.
    m_pool = nullptr;
    pool->DecRef();
}

void StackMemPool::Clear()
{
    // With other holders present the call does nothing, since their blocks would vanish.
    if (m_pool && m_pool->GetRefCount() == 1) m_pool->Clear();
}

void* StackMemPool::Alloc(size_t size) { return m_pool ? m_pool->Alloc(size) : nullptr; }

void* StackMemPool::Calloc(size_t size)
{
    if (!m_pool) return nullptr;
    void* block = m_pool->Alloc(size);
    // A size of 13 clears 16 bytes.
    std::memset(block, 0, (size + 7) & ~size_t(7));
    return block;
}

void* StackMemPool::CallocArray(size_t count, size_t size)
{
    size_t bytes;
    // A wrapped product would give a block smaller than the caller expects.
    if (__builtin_mul_overflow(count, size, &bytes)) return nullptr;
    return Calloc(bytes);
}

char* StackMemPool::StrDup(const char* text)
{
    return text ? static_cast<char*>(MemDup(text, std::strlen(text) + 1)) : nullptr;
}

char* StackMemPool::StrNDup(const char* text, size_t n) { return m_pool ? m_pool->StrNDup(text, n) : nullptr; }

void* StackMemPool::MemDup(const void* bytes, size_t length)
{
    if (!m_pool || !bytes) return nullptr;
    void* copy = m_pool->Alloc(length);
    std::memcpy(copy, bytes, length);
    return copy;
}

void* StackMemPool::Realloc(void* block, size_t oldSize, size_t newSize)
{
    return m_pool ? m_pool->Realloc(block, oldSize, newSize) : nullptr;
}

}  // namespace NW
