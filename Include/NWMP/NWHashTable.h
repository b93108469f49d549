#pragma once
// Byte-string keyed hash table on a pool of its own: chained buckets, a capacity of
// 2^n - 1 that doubles plus one when the count passes it, removed entries recycled.
#include "NWMP/NWHash.h"
#include "NWMP/StackMemPool.h"

#include <cstdint>

namespace NW {

class NWHashTable {
public:
    struct Entry {
        Entry* next;
        uint32_t hash;
        char* key;
        uint32_t keyBufferSize;
        int keyLength;
        void* value;
    };

    class Iterator {
    public:
        const char* GetKey() const { return m_current->key; }
        int GetKeyLength() const { return m_current->keyLength; }
        void* GetValue() const { return m_current->value; }

    private:
        friend class NWHashTable;
        NWHashTable* m_table = nullptr;
        Entry* m_current = nullptr;
        Entry* m_next = nullptr;
        uint32_t m_index = 0;
    };

    explicit NWHashTable(int kind = 0);
    NWHashTable(const NWHashTable&) = delete;
    NWHashTable& operator=(const NWHashTable&) = delete;

    void* Get(const void* key, int length);
    // A null value removes the key's entry.
    void Set(const void* key, int length, void* value);
    // With a holder that has a pool the iterator comes from it, else the table's own.
    Iterator* First(const StackMemPool* pool = nullptr);
    Iterator* Next(Iterator* it);
    void Clear();

    uint32_t GetCount() const { return m_count; }
    uint32_t GetCapacity() const { return m_capacity; }

private:
    Entry** FindEntry(const char* key, int length, bool create);
    void Expand();

    StackMemPool m_pool;
    Entry** m_buckets;
    Iterator m_iterator;
    uint32_t m_count = 0;
    uint32_t m_capacity = 15;
    NWHashFunc m_hash;
    Entry* m_free = nullptr;
};

} // namespace NW
