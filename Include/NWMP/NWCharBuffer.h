#pragma once
// Growable byte array in a memory pool of its own, used to assemble texts. Storage
// replaced by growth stays in the pool until the buffer goes; no terminator is kept.
#include "NWMP/StackMemPool.h"

#include <cstdint>

namespace NW {

class NWCharBuffer {
public:
    explicit NWCharBuffer(uint32_t capacity);
    NWCharBuffer(const NWCharBuffer&) = delete;
    NWCharBuffer& operator=(const NWCharBuffer&) = delete;

    // Both return false only when the pool refuses the grown storage.
    bool Append(const void* bytes, uint32_t n);
    bool AppendChar(char byte);

    const char* GetData() const { return m_data; }
    uint32_t GetCount() const { return m_count; }
    uint32_t GetCapacity() const { return m_capacity; }

private:
    friend class NWCharBufferRef;
    bool Grow(uint32_t needed);

    char* m_data = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_count = 0;
    int m_refCount = 0;
    StackMemPool m_pool;
};

// Handle to a heap NWCharBuffer; the last handle released deletes it.
class NWCharBufferRef {
public:
    NWCharBufferRef() = default;
    explicit NWCharBufferRef(uint32_t capacity);
    NWCharBufferRef(const NWCharBufferRef& other);
    NWCharBufferRef& operator=(const NWCharBufferRef& other);
    ~NWCharBufferRef();

    void Release();
    NWCharBuffer* operator->() const { return m_buffer; }
    NWCharBuffer* Get() const { return m_buffer; }

private:
    NWCharBuffer* m_buffer = nullptr;
};

} // namespace NW
