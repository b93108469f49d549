/*
 * Keeps the integers in one of two pools and moves them to the other when the capacity runs out.
 * Set relies on Resize for growth, and Resize updates the pointer, capacity and size only after
 * the new memory is there.
 */
#include "NWMP/NWIntVector.h"

#include <algorithm>
#include <cstring>

namespace NW {

void NWIntVector::Resize(int32_t size, int32_t step)
{
    if (size < 0) throw -1;
    if (step >= 0) m_step = step;
    if (size == 0) {
        m_pools[0].Release();
        m_pools[1].Release();
        m_data = nullptr;
        m_size = m_capacity = 0;
        return;
    }
    if (size > m_capacity) {
        int64_t capacity = size;
        if (m_data != nullptr) {
            // With capacity 10 and a wanted size of 11, a step of 1024 gives 1034; a step of 0
            // gives 10 + 4 = 14.
            int64_t grow = m_step != 0 ? m_step : std::clamp(size / 8, 4, 1024);
            capacity = std::max<int64_t>(int64_t(m_capacity) + grow, size);
        }
        if (capacity > INT32_MAX / int64_t(sizeof(int32_t))) throw -1;
        int next = m_data != nullptr ? 1 - m_current : m_current;
        StackMemPool& pool = m_pools[next];
        if (pool.GetPool() == nullptr && !pool.Create(0)) throw -1;
        auto* data = static_cast<int32_t*>(pool.Alloc(size_t(capacity) * sizeof(int32_t)));
        if (data == nullptr) throw -1;
        if (m_size > 0) std::memcpy(data, m_data, size_t(m_size) * sizeof(int32_t));
        // Must follow the copy, because m_data still points into the old pool until then.
        if (next != m_current) m_pools[m_current].Release();
        m_current = next;
        m_data = data;
        m_capacity = int32_t(capacity);
    }
    // Also clears old values when the vector was shrunk and grows again within its capacity.
    if (size > m_size) std::memset(m_data + m_size, 0, size_t(size - m_size) * sizeof(int32_t));
    m_size = size;
}

void NWIntVector::Set(int32_t index, int32_t value)
{
    if (index < 0) throw -1;
    if (index >= m_size) Resize(index + 1, -1);
    m_data[index] = value;
}

}  // namespace NW
