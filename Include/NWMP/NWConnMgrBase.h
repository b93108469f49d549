#pragma once
// What the managers of every connection kind share: the lists of live and closing connections,
// the count of connections made and not yet deleted, the check timer that applies the idle, age
// and head limits to every live connection, the settings under one lock, and the stop ladder that
// closes every connection (also one that joins late) and detaches once all have ended. The kinds'
// managers add their own lists, checks and notices through the hooks, which run under the lock.
#include <cstdint>

#include "NWMP/NWConnection.h"
#include "NWMP/NWEventFactory.h"
#include "NWMP/NWIOContext.h"
#include "NWMP/NWMutex.h"
#include "NWMP/NWNodeList.h"
#include "NWMP/NWSysEvent.h"

namespace NW {

class NWTaskMgr;
class NWTimer;
class NWTimerMgr;

class NWConnMgrBase : public NWEventFactory {
public:
    enum Event : uint32_t { kEvStart = 1, kEvStop = 2, kEvRecheck = 3 };

    // A kind's defaults: its class name for the log, the check period and the limits (seconds, 0
    // for none), and whether the check timer stops while no connection is live.
    struct Defaults {
        const char* className;
        uint32_t checkPeriodMs;
        uint32_t idleLimit;
        uint32_t ageLimit;
        uint32_t headLimit;
        bool timerOnlyWhileLive;
    };

    ~NWConnMgrBase() override;

    void Start();
    // Closes every connection and returns once all have ended and the manager has detached.
    void Stop();
    // Stops the manager when it still runs on its task, deletes it and clears the holder.
    template <class Manager>
    static void Destroy(Manager** holder)
    {
        if (*holder == nullptr) return;
        if ((*holder)->GetTask() != nullptr) (*holder)->Stop();
        delete *holder;
        *holder = nullptr;
    }

    // Called by the connections on their own tasks.
    void AddActive(NWConnection* connection);
    void OnHeadDone(NWConnection* connection);
    void RemoveActive(NWConnection* connection);
    // Deletes the connection whose task has ended.
    void OnConnectionEnded(NWConnection* connection);
    // Deletes a connection that never started.
    void DeleteConnection(NWConnection* connection);

    void SetIdleLimit(uint32_t seconds);
    void SetAgeLimit(uint32_t seconds);
    void SetHeadLimit(uint32_t seconds);
    // Tests shorten the check; a running check takes the new period at once.
    void SetCheckPeriod(uint32_t milliseconds);
    uint32_t GetConnectionCount();
    uint32_t GetActiveCount();

protected:
    explicit NWConnMgrBase(const Defaults& defaults);

    // Attaches to the task manager under the name, with the shutdown callback and the check timer.
    int Init(NWTaskMgr* tasks, NWTimerMgr* timers, const char* taskName);
    // A stopped timer on the manager's task; on failure the manager detaches.
    int AddTimer(NWTimerMgr* timers, NWTimer** timer, NWIOContext::Callback callback);
    // A counted connection of the kind; throws when none can be had.
    template <class Kind, class... Args>
    Kind* NewConnection(Args&&... args)
    {
        NWMutexLock lock(m_lock);
        Kind* connection = new Kind(static_cast<Args&&>(args)...);
        ++m_connectionCount;
        return connection;
    }
    // The limit is set and the time it counts from has come plus the limit.
    static bool Due(uint32_t now, uint32_t since, uint32_t limit);
    bool IsRunning() const { return m_state == kRunning && m_target >= m_state; }
    template <class Kind, class Visit>
    static void ForEachIn(const TNodeList<NWConnection>& list, Visit visit)
    {
        for (NWConnection* c = list.IsEmpty() ? nullptr : list.Begin(); c != nullptr; c = list.NextOf(c))
            visit(static_cast<Kind*>(c));
    }

    // Hooks, each under the lock.
    // The size of the live list has changed.
    virtual void Notify(uint32_t) {}
    // Before and after the connection joins the live list.
    virtual void OnJoining(NWConnection*) {}
    virtual void OnJoined(NWConnection*) {}
    // The connection has moved from the live list to the closing list.
    virtual void OnLeft(NWConnection*) {}
    // The connection's head has come, or it leaves before it did.
    virtual void OnHeadEnded(NWConnection*) {}
    // Before the connection is deleted.
    virtual void OnEnded(NWConnection*) {}
    // The kind's own checks of one live connection, before the common limits.
    virtual void CheckOwn(uint32_t, NWConnection*) {}
    // The manager stops; it detaches.
    virtual void OnStopping() {}
    virtual void OnReleasing() {}
    // Clears the connection's head, once; true when it was still to come.
    bool EndHead(NWConnection* connection);

    NWMutex m_lock;
    TNodeList<NWConnection> m_live;
    TNodeList<NWConnection> m_closing;

private:
    enum State : int32_t { kDetached = 0, kStopped = 1, kStopping = 2, kRunning = 3, kNoStop = 9 };

    bool _EventProc(NWEvent* event) override;
    int Step();
    void CloseAll();
    void ArmTimer();
    void StopTimer();
    void OnCheckTick();
    void Store(uint32_t& setting, uint32_t value);
    void LogFailure(const char* operation);
    static void _CheckTimerCB(NWTask* task, NWIOContext* record);
    static void _ShutdownCB(NWTask* task, NWIOContext* record);

    Defaults m_defaults;
    uint32_t m_connectionCount = 0;
    NWSysEvent m_shutdown;
    NWTimer* m_checkTimer = nullptr;
    bool m_timerRunning = false;
    uint32_t m_checkPeriodMs;
    uint32_t m_idleLimit;
    uint32_t m_ageLimit;
    uint32_t m_headLimit;
    int32_t m_state = kStopped;
    int32_t m_target = kNoStop;
};

} // namespace NW
