#pragma once
// A growable array of 32-bit integers in two alternating memory pools: growing copies the data
// into the other pool and releases the old one at once.

#include <cstdint>

#include "NWMP/StackMemPool.h"

namespace NW {

class NWIntVector {
public:
    NWIntVector() = default;
    NWIntVector(const NWIntVector&) = delete;
    NWIntVector& operator=(const NWIntVector&) = delete;

    // A negative size throws the integer -1; a step of 0 or more replaces the growth step (0:
    // size / 8 clamped to 4..1024). Size 0 releases the memory. New entries are 0. When no
    // memory can be had the integer -1 is thrown and the vector is unchanged.
    void Resize(int32_t size, int32_t step);
    // A negative index throws the integer -1; an index past the end grows the vector.
    void Set(int32_t index, int32_t value);
    int32_t Get(int32_t index) const { return m_data[index]; }
    int32_t GetSize() const { return m_size; }
    int32_t GetCapacity() const { return m_capacity; }
    const int32_t* GetData() const { return m_data; }

private:
    int32_t* m_data = nullptr;
    int32_t m_size = 0;
    int32_t m_capacity = 0;
    int32_t m_step = 1024;
    StackMemPool m_pools[2] = {StackMemPool(0, false), StackMemPool(0, false)};
    int m_current = 0;
};

}  // namespace NW
