#pragma once
// One statistics record per live connection in a locked list, so that the administrative
// interface can list every connection while the connections keep updating their counters.

#include <cstdint>

#include "NWMP/NWEvent.h"
#include "NWMP/NWFixedAlloc.h"
#include "NWMP/NWMutex.h"
#include "NWMP/NWNodeList.h"
#include "NWMP/NWRWLock.h"
#include "NWMP/NWSockAddr.h"
#include "NWMP/NWString.h"
#include "NWMP/NWValue.h"
#include "NWMP/StackMemPool.h"

namespace NW {

// Holds one user pointer.
class NWUserData {
public:
    NWUserData() = default;
    virtual ~NWUserData() { m_userData = nullptr; }
    void* m_userData = nullptr;
};

class NWConnStatsRecord : public NWNodeList::Node, public NWUserData, public NWPooled<NWConnStatsRecord, 0> {
public:
    NWConnStatsRecord() = default;

    // Readers (ForEach) take it shared, the connection's code exclusively while it updates.
    NWRWLock m_lock;
    // Holds no pool until a user creates one (StackMemPool::Create): most records need none.
    StackMemPool m_pool{0, false};
    // Set by ForEach just before the callback: the callback can tell the last record.
    uint32_t m_listCount = 0;
    uint32_t m_listPosition = 0;
    NWString m_clientId;
    NWString m_application;
    NWSockAddr m_localAddress{};
    NWSockAddr m_remoteAddress{};
    uint64_t m_packetsReceived = 0;
    uint64_t m_packetsSent = 0;
    uint64_t m_bytesReceived = 0;
    uint64_t m_bytesSent = 0;
    uint32_t m_startTime = 0;  // C time seconds
    // The connection's stream list, and its user data under the key "udata".
    NWValueObject m_values;
};

class NWConnStatsMgr {
public:
    // Returns 0 to stop the walk.
    using Routine = int (*)(NWConnStatsRecord* record, void* context);
    using ClientRoutine = int (*)(void* connection, void* context);

    NWConnStatsMgr() = default;
    virtual ~NWConnStatsMgr();
    NWConnStatsMgr(const NWConnStatsMgr&) = delete;
    NWConnStatsMgr& operator=(const NWConnStatsMgr&) = delete;

    // Operations addressed by client id; the base has no connections and answers 27. ForClient
    // calls the routine with the connection; the two PostToClient slots post an event to it,
    // one with the event's fields as they are, one with them as five untyped arguments.
    virtual int ForClient(const char* clientId, ClientRoutine routine, void* context);
    virtual int PostToClient(const char* clientId, uint32_t eventWord, void* pointer, uint32_t value, uint8_t flag,
                             NWEventCallback callback);
    virtual int PostToClient(const char* clientId, void* a, void* b, void* c, void* d, void* e);

    // A new record appended under the lock, or null when none can be had.
    NWConnStatsRecord* AddRecord();
    // Unlinks and deletes the record and clears the pointer.
    void RemoveRecord(NWConnStatsRecord** record);
    uint32_t GetCount();
    // Calls the routine for each record in list order, with the record's lock shared, until a
    // call returns 0. Returns 0.
    int ForEach(Routine routine, void* context);

private:
    NWMutex m_lock;
    TNodeList<NWConnStatsRecord> m_records;
};

}  // namespace NW
