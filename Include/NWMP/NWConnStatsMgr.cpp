/*
 * Keeps a list of heap-allocated statistics records that the manager owns: AddRecord links one in,
 * RemoveRecord unlinks and deletes it, and ForEach walks them, with the manager's m_lock guarding
 * the list and each record's own lock guarding its counters.
 */
#include "NWMP/NWConnStatsMgr.h"

namespace NW {

NWConnStatsMgr::~NWConnStatsMgr()
{
    while (!m_records.IsEmpty()) delete m_records.RemoveHead();
}

int NWConnStatsMgr::ForClient(const char*, ClientRoutine, void*) { return 27; }

int NWConnStatsMgr::PostToClient(const char*, uint32_t, void*, uint32_t, uint8_t, NWEventCallback) { return 27; }

int NWConnStatsMgr::PostToClient(const char*, void*, void*, void*, void*, void*) { return 27; }

NWConnStatsRecord* NWConnStatsMgr::AddRecord()
{
    NWConnStatsRecord* record;
    try {
        record = new NWConnStatsRecord;
    } catch (...) {
        return nullptr;
    }
    NWMutexLock hold(m_lock);
    m_records.AddTail(record);
    return record;
}

void NWConnStatsMgr::RemoveRecord(NWConnStatsRecord** record)
{
    NWConnStatsRecord* removed = *record;
    *record = nullptr;
    if (removed == nullptr) return;
    {
        // ForEach holds this same lock for its whole walk, so a record cannot be unlinked and
        // deleted while a routine on another thread is still reading it.
        NWMutexLock hold(m_lock);
        m_records.Remove(removed);
    }
    delete removed;
}

uint32_t NWConnStatsMgr::GetCount()
{
    NWMutexLock hold(m_lock);
    return m_records.GetCount();
}

int NWConnStatsMgr::ForEach(Routine routine, void* context)
{
    NWMutexLock hold(m_lock);
    uint32_t position = 0;
    for (NWConnStatsRecord* record = m_records.IsEmpty() ? nullptr : m_records.Begin(); record != nullptr;
         record = m_records.NextOf(record), ++position) {
        record->m_lock.Lock(NWRWLock::kShared);
        // With three records the routine sees count 3 and positions 0, 1 and 2, so the last one is
        // where position + 1 equals the count.
        record->m_listCount = m_records.GetCount();
        record->m_listPosition = position;
        int more = routine(record, context);
        record->m_lock.Unlock(NWRWLock::kShared);
        if (more == 0) break;
    }
    return 0;
}

}  // namespace NW
