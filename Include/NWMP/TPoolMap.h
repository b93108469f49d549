#pragma once
// An open-addressing hash map from 32-bit integer keys to values of one trivially copyable type,
// kept in memory pools. The arrays alternate between two pools, so at most two generations of them
// are held. Maps do not lock; their owner guards them.

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "NWMP/NWException.h"
#include "NWMP/StackMemPool.h"

namespace NW {

template <class V>
class TPoolMap {
    static_assert(std::is_trivially_copyable_v<V>, "map values live in zero-filled pool memory");

public:
    static constexpr uint32_t kMinExponent = 3;
    enum CellState : uint8_t { kEmpty = 0, kOccupied = 1, kDeleted = 2 };

    struct Cell {
        uint32_t key;
        uint32_t probeKey;  // lookups compare this copy
        V value;
    };

    class Iterator {
    public:
        // Settles on the next occupied cell at or after the position and returns its value; the
        // iterator's empty value once none is left (it is then the end iterator).
        V& Current()
        {
            Settle();
            return m_map ? m_map->m_cells[m_index].value : m_empty;
        }
        uint32_t Key()
        {
            Settle();
            return m_map ? m_map->m_cells[m_index].key : 0;
        }
        void Next()
        {
            Settle();
            if (m_map) {
                ++m_index;
                Settle();
            }
        }
        bool operator==(Iterator& other)
        {
            Settle();
            other.Settle();
            return m_map == other.m_map && (!m_map || m_index == other.m_index);
        }
        bool operator!=(Iterator& other) { return !(*this == other); }

    private:
        friend class TPoolMap;
        Iterator(TPoolMap* map, uint32_t index) : m_map(map), m_index(index) {}
        void Settle()
        {
            if (!m_map) return;
            while (m_index < m_map->Capacity() && m_map->StateAt(m_index) != kOccupied) ++m_index;
            if (m_index >= m_map->Capacity()) m_map = nullptr;
        }

        TPoolMap* m_map;
        uint32_t m_index;
        V m_empty{};
    };

    TPoolMap() { Start(); }
    TPoolMap(const TPoolMap&) = delete;
    TPoolMap& operator=(const TPoolMap&) = delete;

    // Stores a copy of the value under the key, replacing an entry of that key; returns the
    // occupied count.
    uint32_t Set(uint32_t key, const V& value)
    {
        if (static_cast<uint32_t>(Capacity() * 0.8) < m_occupied) resize(m_exponent + 1);
        int result = Insert(m_states, m_cells, m_exponent, key, value);
        if (result < 0) {
            resize(m_exponent + 1);
            result = Insert(m_states, m_cells, m_exponent, key, value);
        }
        if (result == kDeleted) {
            --m_deleted;
            ++m_occupied;
        } else if (result == kEmpty) {
            ++m_occupied;
        }
        return m_occupied;
    }

    // The value under the key, created all-zero when absent; the map's empty value when no
    // entry can be made.
    V& Lookup(uint32_t key)
    {
        int index = Find(key);
        if (index < 0) {
            Set(key, V{});
            index = Find(key);
        }
        return index >= 0 ? m_cells[index].value : m_empty;
    }

    // The cell index; -1 when the key is absent, -2 when no probe found the key or an empty cell.
    int Find(uint32_t key) const { return FindIn(m_states, m_cells, m_exponent, key); }

    void Remove(uint32_t key)
    {
        int index = Find(key);
        if (index < 0) return;
        SetState(m_states, static_cast<uint32_t>(index), kDeleted);
        ++m_deleted;
        --m_occupied;
        if (m_occupied < static_cast<uint32_t>(Capacity() * 0.25)) resize(m_exponent - 1);
    }

    // Back to 8 empty cells; values are not destroyed.
    void Clear()
    {
        m_pools[0].Clear();
        m_pools[1].Clear();
        Start();
    }

    Iterator Begin() { return Iterator(this, 0); }
    Iterator End() { return Iterator(nullptr, 0); }

    uint32_t GetCount() const { return m_occupied; }
    uint32_t Capacity() const { return 1u << m_exponent; }

private:
    static uint32_t Mask(uint32_t exponent) { return (1u << exponent) - 1; }
    // The probe step: odd, so that the sequence visits every cell. Unsigned arithmetic: a large
    // key wraps instead of overflowing.
    static uint32_t Step(uint32_t key, uint32_t exponent) { return (Mask(exponent) & (key * 37u / 7u + 5u)) | 1u; }

    static CellState StateIn(const uint8_t* states, uint32_t index)
    {
        return static_cast<CellState>((states[index >> 2] >> ((index & 3) * 2)) & 3);
    }
    static void SetState(uint8_t* states, uint32_t index, CellState state)
    {
        uint8_t& byte = states[index >> 2];
        int shift = (index & 3) * 2;
        byte = static_cast<uint8_t>((byte & ~(3 << shift)) | (state << shift));
    }
    CellState StateAt(uint32_t index) const { return StateIn(m_states, index); }

    static int FindIn(const uint8_t* states, const Cell* cells, uint32_t exponent, uint32_t key)
    {
        uint32_t mask = Mask(exponent);
        uint32_t index = key & mask;
        CellState state = StateIn(states, index);
        if (state == kOccupied && cells[index].probeKey == key) return static_cast<int>(index);
        // An entry is placed at its home cell when that is free, so an empty home ends the search.
        if (state == kEmpty) return -1;
        uint32_t step = Step(key, exponent);
        for (uint32_t probe = 0; probe <= mask; ++probe) {
            index = (index - step) & mask;
            state = StateIn(states, index);
            if (state == kOccupied && cells[index].probeKey == key) return static_cast<int>(index);
            if (state == kEmpty) return -1;
        }
        return -2;
    }

    // 1 when the key was present (value overwritten), else the former state of the cell taken;
    // -1 when no cell could be taken.
    static int Insert(uint8_t* states, Cell* cells, uint32_t exponent, uint32_t key, const V& value)
    {
        int found = FindIn(states, cells, exponent, key);
        if (found >= 0) {
            cells[found].value = value;
            return 1;
        }
        uint32_t mask = Mask(exponent);
        uint32_t step = Step(key, exponent);
        uint32_t index = key & mask;
        for (uint32_t probe = 0; probe <= mask; ++probe, index = (index - step) & mask) {
            CellState state = StateIn(states, index);
            if (state == kOccupied) continue;
            cells[index].key = key;
            cells[index].probeKey = key;
            cells[index].value = value;
            SetState(states, index, kOccupied);
            return state;
        }
        return -1;
    }

    bool Allocate(StackMemPool& pool, uint32_t exponent, uint8_t*& states, Cell*& cells)
    {
        uint32_t capacity = 1u << exponent;
        states = static_cast<uint8_t*>(pool.Calloc(capacity / 4));
        cells = static_cast<Cell*>(pool.CallocArray(capacity, sizeof(Cell)));
        return states && cells;
    }

    void Start()
    {
        m_active = 0;
        m_exponent = kMinExponent;
        m_occupied = 0;
        m_deleted = 0;
        std::memset(m_firstStates, 0, sizeof m_firstStates);
        std::memset(static_cast<void*>(m_firstCells), 0, sizeof m_firstCells);
        m_states = m_firstStates;
        m_cells = m_firstCells;
    }

    void resize(uint32_t exponent)
    {
        uint32_t capacity = 1u << exponent;
        if (capacity < m_occupied || exponent < kMinExponent) return;
        StackMemPool& other = m_pools[m_active ^ 1];
        if (other.GetPool() == nullptr) other = StackMemPool();
        other.Clear();
        uint8_t* states;
        Cell* cells;
        if (!Allocate(other, exponent, states, cells)) return;
        m_active ^= 1;
        uint32_t inserted = 0;
        for (uint32_t i = 0; i < Capacity(); ++i) {
            if (StateAt(i) != kOccupied) continue;
            if (Insert(states, cells, exponent, m_cells[i].key, m_cells[i].value) == kEmpty) ++inserted;
        }
        if (inserted != m_occupied)
            throw NWException("TPoolMap::resize()", "occupied_count != this->m_cell_count!");
        m_states = states;
        m_cells = cells;
        m_deleted = 0;
        m_exponent = exponent;
    }

    // The first eight cells live in the map itself and the pools are made on the first resize:
    // most maps (a few for each connection's chunk streams) never grow, and a pool's first block
    // is far larger than eight cells.
    uint8_t m_firstStates[(1u << kMinExponent) / 4] = {};
    Cell m_firstCells[1u << kMinExponent] = {};
    StackMemPool m_pools[2] = {StackMemPool(0, false), StackMemPool(0, false)};
    uint8_t m_active = 0;
    V m_empty{};
    uint32_t m_deleted = 0;
    uint32_t m_occupied = 0;
    uint32_t m_exponent = kMinExponent;
    uint8_t* m_states = nullptr;
    Cell* m_cells = nullptr;
};

}  // namespace NW
