/*
 * Keeps the issued tokens as heap records reachable in two ways, by storage order through m_list
 * and by token through m_map. Each public call holds m_lock throughout, and callers receive copies
 * instead of pointers, so an expiry pass can delete a record without leaving them a dangling one.
 */
#include "TokenTable.h"

#include <new>

#include "NWMP/NWBuffer.h"
#include "NWMP/NWBufferStream.h"
#include "NWMP/NWRandom.h"
#include "NWMP/NWTime.h"

using namespace NW;

TokenTable& TokenTable::Get()
{
    static TokenTable table;
    return table;
}

TokenTable::~TokenTable()
{
    while (!m_list.IsEmpty()) delete m_list.RemoveHead();
}

int TokenTable::CreateToken(TokenRecord& request)
{
    NWMutexLock hold(m_lock);
    // Draws again until the token is new. The lock is held from this lookup to the insertion, so
    // two threads can't store the same token.
    do {
        nw_make_random_id(request.m_token, TokenRecord::kTokenLength);
        request.m_token[TokenRecord::kTokenLength] = '\0';
    } while (m_map.Lookup(request.m_token) != nullptr);
    TokenRecord* record = nullptr;
    try {
        record = new TokenRecord;
    } catch (const std::bad_alloc&) {
        return 1;
    }
    record->CopyFrom(request);
    record->m_creationTime = static_cast<uint32_t>(nw_time());
    *m_map.GetOrAdd(record->m_token) = record;
    m_list.AddTail(record);
    return 0;
}

uint32_t TokenTable::ExpireTokens() { return ExpireTokens(static_cast<uint32_t>(nw_time())); }

uint32_t TokenTable::ExpireTokens(uint32_t now)
{
    NWMutexLock hold(m_lock);
    uint32_t removed = 0;
    for (TokenRecord* record = m_list.IsEmpty() ? nullptr : m_list.Begin(); record != nullptr;) {
        // Fetched first, because the record may be deleted below.
        TokenRecord* next = m_list.NextOf(record);
        // Created at 1000 with duration 5, a record survives 1004 and goes at 1005.
        if (static_cast<uint64_t>(record->m_creationTime) + record->m_duration <= now) {
            m_map.Remove(record->m_token);
            delete record;
            ++removed;
        }
        record = next;
    }
    return removed;
}

uint32_t TokenTable::WriteAll(NWBuffer& buffer, uint32_t now)
{
    NWMutexLock hold(m_lock);
    if (m_list.IsEmpty()) return 0;
    NWBufferWriter writer(&buffer, false);
    uint32_t count = 0;
    for (TokenRecord* record = m_list.Begin(); record != nullptr; record = m_list.NextOf(record)) {
        TokenRecord left;
        left.CopyFrom(*record);
        // Created at 1000 with duration 600, a record is written with 400 at 1200 and with 0 at
        // 1700. The stored record keeps its full duration.
        if (left.m_duration != 4294967295u) {
            uint64_t end = uint64_t(left.m_creationTime) + left.m_duration;
            left.m_duration = end > now ? static_cast<uint32_t>(end - now) : 0;
        }
        left.Write(writer);
        ++count;
    }
    return count;
}

bool TokenTable::Find(const char* token, TokenRecord& copy)
{
    NWMutexLock hold(m_lock);
    TokenRecord* record = m_map.Lookup(token);
    if (record == nullptr) return false;
    // The lifetime isn't checked: a token that has run out is found until ExpireTokens removes it.
    copy.CopyFrom(*record);
    return true;
}

uint32_t TokenTable::GetCount()
{
    NWMutexLock hold(m_lock);
    return m_list.GetCount();
}
