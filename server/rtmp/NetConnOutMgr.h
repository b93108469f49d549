#pragma once
// The manager of the process's outgoing RTMP connections: the lists of connecting, active and
// closing ones, and a check every 10 seconds, while any is active, that closes a connection idle
// for an hour or connected for three hours.
#include <cstdint>

#include "NWMP/NWEventFactory.h"
#include "NWMP/NWMutex.h"
#include "NWMP/NWNodeList.h"

namespace NW {
class NWTaskMgr;
class NWTimer;
class NWTimerMgr;
} // namespace NW

namespace RTMP {

class NetConnOut;

class NetConnOutMgr : public NW::NWEventFactory {
public:
    static constexpr uint32_t kCheckPeriodMs = 10000;
    static constexpr uint32_t kIdleLimit = 3600;
    static constexpr uint32_t kAgeLimit = 10800;

    NetConnOutMgr() = default;
    ~NetConnOutMgr() override;

    int Init(NW::NWTaskMgr* tasks, NW::NWTimerMgr* timers);
    // A new connection in the connecting list; null when none can be had.
    NetConnOut* CreateConnection();
    // Called by the connections on their tasks.
    void AddActive(NetConnOut* connection);
    void MoveToClosing(NetConnOut* connection);
    // Deletes the connection (its task has ended, or it never started).
    void RemoveConnection(NetConnOut* connection);

    // Tests shorten the check and the limits.
    void SetLimits(uint32_t checkPeriodMs, uint32_t idleLimit, uint32_t ageLimit);
    uint32_t GetConnectionCount();
    uint32_t GetActiveCount();

protected:
    bool _EventProc(NW::NWEvent* event) override;

private:
    void ArmTimer();
    void StopTimer();
    void OnCheckTick();
    static void _CheckTimerCB(NW::NWTask* task, NW::NWIOContext* record);

    NW::NWMutex m_lock;
    NW::TNodeList<NetConnOut> m_connecting;
    NW::TNodeList<NetConnOut> m_active;
    NW::TNodeList<NetConnOut> m_closing;
    uint32_t m_created = 0;
    NW::NWTimer* m_timer = nullptr;
    bool m_timerRunning = false;
    uint32_t m_checkPeriodMs = kCheckPeriodMs;
    uint32_t m_idleLimit = kIdleLimit;
    uint32_t m_ageLimit = kAgeLimit;
};

} // namespace RTMP
