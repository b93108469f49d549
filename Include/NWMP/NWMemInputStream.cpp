/*
 * Serves a byte array through a position that stays between 0 and m_size, so the remaining length
 * never wraps. Peek does the copying and Read is built from it; a null array counts as closed and
 * at its end.
 */
#include "NWMP/NWMemInputStream.h"

#include <cstdlib>
#include <cstring>

namespace NW {

NWMemInputStream::NWMemInputStream(const void* data, uint32_t size, bool owns)
    : m_data(static_cast<const uint8_t*>(data)), m_size(size), m_owns(owns)
{
}

NWMemInputStream::~NWMemInputStream()
{
    if (m_owns)
        std::free(const_cast<uint8_t*>(m_data));
}

bool NWMemInputStream::IsOpen() { return m_data != nullptr; }
bool NWMemInputStream::IsEof() { return !IsOpen() || m_pos == m_size; }

uint32_t NWMemInputStream::Peek(void* bytes, uint32_t n)
{
    if (bytes == nullptr || n == 0)
        return 0;
    // Clears the whole target first, so a short transfer leaves zeros behind the data: with 2
    // bytes left, asking for 4 yields 2 and two zeros.
    std::memset(bytes, 0, n);
    if (!IsOpen())
        return 0;
    uint32_t count = n < m_size - m_pos ? n : m_size - m_pos;
    std::memcpy(bytes, m_data + m_pos, count);
    return count;
}

// Advances by what Peek delivered, so a null target moves nothing.
uint32_t NWMemInputStream::Read(void* bytes, uint32_t n) { return Skip(Peek(bytes, n)); }

uint32_t NWMemInputStream::Skip(uint32_t n)
{
    if (!IsOpen())
        return 0;
    uint32_t count = n < m_size - m_pos ? n : m_size - m_pos;
    m_pos += count;
    return count;
}

uint64_t NWMemInputStream::Tell() { return m_pos; }
uint64_t NWMemInputStream::GetAvailable() { return IsOpen() ? m_size - m_pos : 0; }
uint64_t NWMemInputStream::GetSize() { return IsOpen() ? m_size : 0; }
void NWMemInputStream::Rewind() { m_pos = 0; }

} // namespace NW
