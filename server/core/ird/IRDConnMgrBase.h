#pragma once
// What the managers of IRD client and server connections share: the lists of active connections
// and of closed ones waiting to end, the count of connections made and not yet deleted, the check
// of the idle and age limits every 10 seconds, the broadcast of a command, and the stop that waits
// until every connection has ended.
#include <cstdint>

#include "NWMP/NWEventFactory.h"
#include "NWMP/NWMutex.h"
#include "NWMP/NWNodeList.h"
#include "NWMP/NWSysEvent.h"

namespace NW {
class NWTaskMgr;
class NWTimer;
class NWTimerMgr;
} // namespace NW

namespace IRD {

class IRDConnBase;
class IRDMCmd;

class IRDConnMgrBase : public NW::NWEventFactory {
public:
    enum Event : uint32_t { kEvStart = 1, kEvStop = 2, kEvRecheck = 3 };
    static constexpr uint32_t kCheckPeriodMs = 10000;
    static constexpr uint32_t kDefaultIdleLimit = 3600;
    static constexpr uint32_t kDefaultAgeLimit = 3600000;

    IRDConnMgrBase() = default;
    ~IRDConnMgrBase() override;

    int Init(NW::NWTaskMgr* tasks, NW::NWTimerMgr* timers, const char* taskName);
    void Start();
    // Closes every connection and returns once all have ended and the manager has detached.
    void Stop();

    // Called by the connections on their tasks.
    void AddActive(IRDConnBase* connection);
    void MoveToClosed(IRDConnBase* connection);
    // Deletes the connection whose task has ended.
    void OnConnectionEnded(IRDConnBase* connection);
    // Deletes a connection that never started.
    void DeleteConnection(IRDConnBase* connection);

    // Posts a clone of the command to every active connection.
    void Broadcast(const IRDMCmd& command);
    void SetIdleLimit(uint32_t seconds);
    void SetAgeLimit(uint32_t seconds);
    // Tests shorten the 10-second check (a running check takes the new period at once).
    void SetCheckPeriod(uint32_t milliseconds);
    uint32_t GetActiveCount();
    uint32_t GetConnectionCount();

protected:
    bool _EventProc(NW::NWEvent* event) override;
    // A connection of the derived manager's class from its pool, counted; null when none can be had.
    template <class Connection>
    Connection* NewConnection()
    {
        NW::NWMutexLock lock(m_lock);
        try {
            Connection* connection = new Connection(this);
            ++m_connectionCount;
            return connection;
        } catch (...) {
            return nullptr;
        }
    }
    virtual const char* ClassName() const = 0;
    // The number of active connections changed.
    virtual void Notify(uint32_t activeCount) = 0;
    // A connection has ended, before it is deleted.
    virtual void OnEnded(IRDConnBase*) {}

    NW::NWMutex m_lock;

private:
    int Step();
    void ArmCheckTimer();
    void OnCheckTick();
    static void _CheckTimerCB(NW::NWTask* task, NW::NWIOContext* record);
    static void _ShutdownCB(NW::NWTask* task, NW::NWIOContext* record);

    NW::TNodeList<IRDConnBase> m_active;
    NW::TNodeList<IRDConnBase> m_closed;
    uint32_t m_connectionCount = 0;
    NW::NWSysEvent m_shutdown;
    NW::NWTimer* m_checkTimer = nullptr;
    bool m_timerRunning = false;
    uint32_t m_checkPeriodMs = kCheckPeriodMs;
    uint32_t m_idleLimit = kDefaultIdleLimit;
    uint32_t m_ageLimit = kDefaultAgeLimit;
    int32_t m_state = 1;
    int32_t m_target = 9;
};

} // namespace IRD
