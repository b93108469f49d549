#pragma once
// Hands out the blocks of memory pools and keeps freed blocks in free lists indexed by size, giving
// them back to the heap only beyond a configured amount. Any thread may use it.

#include <cstddef>
#include <cstdint>

#include "NWMP/NWMutex.h"

namespace NW {

class NWMemPool;

// The header at the start of every block; the usable bytes follow it up to the block's end.
struct NWMemNode {
    NWMemNode* next;   // in a pool's ring, or in a free list
    NWMemNode** ref;   // the word that points to this block, for constant-time unlinking
    uint32_t index;    // block size in units, minus 1
    uint32_t freeUnits;  // whole units still free (blocks in a ring)
    char* firstAvail;
    char* endp;

    char* begin() { return reinterpret_cast<char*>(this) + kHeaderSize; }
    static const size_t kHeaderSize;
};

class NWMemAllocator {
public:
    // List 0 holds blocks of index kMaxIndex and above, list i (1 to 19) blocks of index i.
    static constexpr uint32_t kMaxIndex = 20;

    // A unit is 2 to the shift bytes, the smallest block two units; a free limit of 0 keeps every
    // freed block.
    NWMemAllocator(uint32_t unitShift, size_t maxFreeBytes);
    ~NWMemAllocator();
    NWMemAllocator(const NWMemAllocator&) = delete;
    NWMemAllocator& operator=(const NWMemAllocator&) = delete;

    // A block whose usable area holds size bytes; heap exhaustion throws NWException.
    NWMemNode* Alloc(size_t size);
    // Gives back a chain of blocks linked through next and ended by null.
    void FreeChain(NWMemNode* chain);
    void SetMaxFree(size_t bytes);

    void SetOwner(NWMemPool* pool) { m_owner = pool; }
    NWMemPool* GetOwner() const { return m_owner; }
    // Guards the block rings of every pool on this allocator.
    NWMutex& GetRingLock() { return m_ringLock; }
    size_t GetUnitSize() const { return size_t(1) << m_unitShift; }
    size_t GetMinBlockSize() const { return m_minBlock; }
    // Blocks kept in one free list.
    uint32_t GetFreeBlockCount(uint32_t list);

private:
    NWMemNode* TakeFree(uint32_t index);

    NWMutex m_freeLock;
    NWMutex m_ringLock;
    uint32_t m_maxIndex = 0;
    uint32_t m_maxFreeUnits = 0;
    uint32_t m_allowance = 0;
    NWMemPool* m_owner = nullptr;
    NWMemNode* m_free[kMaxIndex] = {};
    size_t m_minBlock;
    uint32_t m_unitShift;
};

}  // namespace NW
