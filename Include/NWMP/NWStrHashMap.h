#pragma once
// Typed map over NWHashTable (times-33 hash): each value is a cell from the fixed-size
// pool of the handle's size, holding a handle (in these programs a shared pointer).
#include "NWMP/NWFixedAlloc.h"
#include "NWMP/NWHashTable.h"

#include <new>

namespace NW {

template <typename Handle>
class NWStrHashMap {
public:
    using Iterator = NWHashTable::Iterator;

    NWStrHashMap() : m_table(0) {}
    // Cells still held go back to their pool (and drop their handles) here too.
    virtual ~NWStrHashMap() { Clear(); }
    NWStrHashMap(const NWStrHashMap&) = delete;
    NWStrHashMap& operator=(const NWStrHashMap&) = delete;

    // The cell under a zero-terminated key, created holding null when absent.
    // A null key gives the process-wide empty cell.
    Handle* GetOrAdd(const char* key)
    {
        if (key == nullptr)
            return &EmptyCell();
        Handle* cell = static_cast<Handle*>(m_table.Get(key, -1));
        if (cell == nullptr) {
            cell = new (NWFixedAlloc::Alloc(CellPool())) Handle();
            m_table.Set(key, -1, cell);
        }
        return cell;
    }

    Handle Lookup(const char* key)
    {
        if (key == nullptr)
            return Handle();
        Handle* cell = static_cast<Handle*>(m_table.Get(key, -1));
        return cell != nullptr ? *cell : Handle();
    }

    Handle Remove(const char* key)
    {
        if (key == nullptr)
            return Handle();
        Handle* cell = static_cast<Handle*>(m_table.Get(key, -1));
        if (cell == nullptr)
            return Handle();
        Handle held = *cell;
        m_table.Set(key, -1, nullptr);
        FreeCell(cell);
        return held;
    }

    void Clear()
    {
        for (Iterator* it = m_table.First(); it != nullptr; it = m_table.Next(it))
            FreeCell(static_cast<Handle*>(it->GetValue()));
        m_table.Clear();
    }

    Iterator* Begin()
    {
        Iterator* it = m_table.First();
        return it != nullptr ? it : End();
    }
    Iterator* Next(Iterator* it)
    {
        Iterator* next = m_table.Next(it);
        return next != nullptr ? next : End();
    }
    static Iterator* End()
    {
        static Iterator end;
        return &end;
    }
    static Handle& CellOf(Iterator* it) { return *static_cast<Handle*>(it->GetValue()); }

    uint32_t GetCount() const { return m_table.GetCount(); }

private:
    static Handle& EmptyCell()
    {
        static Handle empty;
        return empty;
    }
    static NWFixedAlloc* CellPool()
    {
        static NWFixedAlloc* pool = NWFixedAlloc::GetPool(sizeof(Handle), 128);
        return pool;
    }
    static void FreeCell(Handle* cell)
    {
        cell->~Handle();
        NWFixedAlloc::Free(CellPool(), cell);
    }

    NWHashTable m_table;
};

} // namespace NW
