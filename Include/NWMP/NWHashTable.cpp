/*
 * Maps byte strings to pointers through chained buckets whose array, entries and key copies all
 * come from the table's own pool. Get and Set both go through FindEntry, which returns the link to
 * an entry rather than the entry, so that Set can unlink it without a second search. Removed
 * entries move to a free list and serve later insertions. Nothing here locks, so callers sharing a
 * table must serialize their calls.
 */
#include "NWMP/NWHashTable.h"

#include <cstring>
#include <new>

namespace NW {

// The 16 buckets must match the initial m_capacity of 15, which serves as the index mask.
NWHashTable::NWHashTable(int kind)
    : m_buckets(static_cast<Entry**>(m_pool.CallocArray(16, sizeof(Entry*)))), m_hash(nw_hash_for_kind(kind))
{
}

NWHashTable::Entry** NWHashTable::FindEntry(const char* key, int length, bool create)
{
    // The hash function replaces a length of -1 with the measured one, so the comparisons and
    // copies below have the real length.
    uint32_t h = m_hash(key, length);
    Entry** link = &m_buckets[h & m_capacity];
    for (; *link != nullptr; link = &(*link)->next) {
        Entry* e = *link;
        if (e->hash == h && e->keyLength == length && std::memcmp(e->key, key, length) == 0)
            return link;
    }
    if (!create)
        return link;

    Entry* entry = nullptr;
    // First fit: takes the first free entry whose key buffer is long enough. Its keyBufferSize
    // stays as it is, so a buffer of 12 that now holds a key of 5 can later take 12 again.
    for (Entry** f = &m_free; *f != nullptr; f = &(*f)->next) {
        if ((*f)->keyBufferSize >= static_cast<uint32_t>(length)) {
            entry = *f;
            *f = entry->next;
            break;
        }
    }
    if (entry != nullptr) {
        std::memcpy(entry->key, key, length);
    } else {
        entry = static_cast<Entry*>(m_pool.Alloc(sizeof(Entry)));
        entry->key = static_cast<char*>(m_pool.MemDup(key, length));
        entry->keyBufferSize = static_cast<uint32_t>(length);
    }
    entry->next = nullptr;
    entry->hash = h;
    entry->keyLength = length;
    entry->value = nullptr;
    *link = entry;
    ++m_count;
    return link;
}

void* NWHashTable::Get(const void* key, int length)
{
    Entry* e = *FindEntry(static_cast<const char*>(key), length, false);
    return e != nullptr ? e->value : nullptr;
}

void NWHashTable::Set(const void* key, int length, void* value)
{
    // A null value never creates, so removing an absent key changes nothing.
    Entry** link = FindEntry(static_cast<const char*>(key), length, value != nullptr);
    if (*link == nullptr)
        return;
    if (value != nullptr) {
        (*link)->value = value;
        // The 16th entry passes 15 and grows the table to 31. The value is stored first because
        // link may point into the bucket array that Expand replaces.
        if (m_count > m_capacity)
            Expand();
        return;
    }
    Entry* e = *link;
    *link = e->next;
    e->next = m_free;
    m_free = e;
    --m_count;
}

void NWHashTable::Expand()
{
    // Stays one less than a power of two (15, 31, 63), so that the mask reaches every bucket.
    uint32_t capacity = m_capacity * 2 + 1;
    Entry** buckets = static_cast<Entry**>(m_pool.CallocArray(capacity + 1, sizeof(Entry*)));
    for (uint32_t i = 0; i <= m_capacity; ++i) {
        Entry* e = m_buckets[i];
        while (e != nullptr) {
            Entry* next = e->next;
            e->next = buckets[e->hash & capacity];
            buckets[e->hash & capacity] = e;
            e = next;
        }
    }
    m_buckets = buckets; // the old array stays in the pool
    m_capacity = capacity;
}

NWHashTable::Iterator* NWHashTable::First(const StackMemPool* pool)
{
    // The table's own iterator is shared: another First without a pool restarts a walk still using
    // it.
    Iterator* it = &m_iterator;
    if (pool != nullptr && pool->GetPool() != nullptr) {
        void* block = const_cast<StackMemPool*>(pool)->Calloc(sizeof(Iterator));
        it = new (block) Iterator;
    }
    it->m_table = this;
    it->m_index = 0;
    it->m_current = nullptr;
    it->m_next = nullptr;
    return Next(it);
}

NWHashTable::Iterator* NWHashTable::Next(Iterator* it)
{
    // The successor is taken before the caller sees an entry, so it may remove it.
    it->m_current = it->m_next;
    while (it->m_current == nullptr) {
        if (it->m_index > m_capacity)
            return nullptr;
        it->m_current = m_buckets[it->m_index++];
    }
    it->m_next = it->m_current->next;
    return it;
}

void NWHashTable::Clear()
{
    // Entries go to the free list with their key buffers, and the bucket array keeps its grown
    // size.
    for (uint32_t i = 0; i <= m_capacity; ++i) {
        while (Entry* e = m_buckets[i]) {
            m_buckets[i] = e->next;
            e->next = m_free;
            m_free = e;
        }
    }
    m_count = 0;
}

} // namespace NW
