/*
 * Assembles bytes in pool memory and shares the buffer through counted handles. Both appends go
 * through Grow, which puts a larger block in place before the bytes are copied behind m_count. The
 * count is a plain int, so handles to one buffer need outside locking when threads share them.
 */
#include "NWMP/NWCharBuffer.h"

#include <cstring>

namespace NW {

namespace {
constexpr uint32_t kGrowthSlack = 1024;
}

NWCharBuffer::NWCharBuffer(uint32_t capacity)
{
    if (capacity > 0) {
        m_data = static_cast<char*>(m_pool.Alloc(capacity));
        if (m_data != nullptr)
            m_capacity = capacity;
    }
}

bool NWCharBuffer::Grow(uint32_t needed)
{
    if (needed <= m_capacity)
        return true;
    // The slack keeps short appends from reallocating each time: growing to 10 bytes gives 1034,
    // so the next 1024 need no new block.
    uint32_t capacity = needed + kGrowthSlack;
    char* data = static_cast<char*>(m_pool.Alloc(capacity));
    if (data == nullptr)
        return false;
    if (m_count > 0)
        std::memcpy(data, m_data, m_count);
    // Switched only after the copy; a failed Alloc has returned earlier with the old block and
    // count intact.
    m_data = data;
    m_capacity = capacity;
    return true;
}

bool NWCharBuffer::Append(const void* bytes, uint32_t n)
{
    if (bytes == nullptr || n == 0)
        return true;
    if (!Grow(m_count + n))
        return false;
    std::memcpy(m_data + m_count, bytes, n);
    m_count += n;
    return true;
}

// Grows like Append even when created without storage, so no byte is dropped.
bool NWCharBuffer::AppendChar(char byte) { return Append(&byte, 1); }

NWCharBufferRef::NWCharBufferRef(uint32_t capacity) : m_buffer(new NWCharBuffer(capacity))
{
    m_buffer->m_refCount = 1;
}

NWCharBufferRef::NWCharBufferRef(const NWCharBufferRef& other) : m_buffer(other.m_buffer)
{
    if (m_buffer != nullptr)
        ++m_buffer->m_refCount;
}

NWCharBufferRef& NWCharBufferRef::operator=(const NWCharBufferRef& other)
{
    if (other.m_buffer != nullptr)
        ++other.m_buffer->m_refCount;
    Release();
    m_buffer = other.m_buffer;
    return *this;
}

NWCharBufferRef::~NWCharBufferRef() { Release(); }

void NWCharBufferRef::Release()
{
    if (m_buffer != nullptr && --m_buffer->m_refCount == 0)
        delete m_buffer;
    m_buffer = nullptr;
}

} // namespace NW
