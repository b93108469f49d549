#pragma once
// Refills the budgets of the registered limiters every 250 ms: each direction's total limit is
// spread evenly, capped per connection, idle budget is held at a cap and the excess goes to the
// limiters below it. Limits are in KiB per second; 0 means unlimited. A tick that leaves every
// budget at its cap and nobody waiting stops the timer (the next tick could change nothing); a
// charge below the cap, a wait, a limiter coming or going or a new limit starts it again.

#include <atomic>
#include <cstdint>
#include <vector>

#include "NWMP/NWFixedAlloc.h"
#include "NWMP/NWIOContext.h"
#include "NWMP/NWMutex.h"
#include "NWMP/NWNodeList.h"
#include "NWMP/NWSysEvent.h"

namespace NW {

class NWRateLimiterObject;
class NWTask;
class NWTaskMgr;
class NWTimer;
class NWTimerMgr;

class NWRateScheduler : public NWPooled<NWRateScheduler, 0> {
public:
    // Every limit before the first SetLimit, and a limit of 0.
    static constexpr uint64_t kUnlimited = 4294967295ull;
    static constexpr uint64_t kTickMs = 250;

    NWRateScheduler();
    ~NWRateScheduler();
    NWRateScheduler(const NWRateScheduler&) = delete;
    NWRateScheduler& operator=(const NWRateScheduler&) = delete;

    // 0, 1 without a task, the task's bind code (22 when the manager stops), 34 without a timer.
    int Start(NWTaskMgr* taskManager, NWTimerMgr* timerManager);
    // Releases the timer and the task, deletes the scheduler and clears the pointer.
    static void Destroy(NWRateScheduler** scheduler);

    // A non-zero direction flag selects direction 0, zero direction 1; a non-zero total flag the
    // total limit, zero the per-connection limit. Returns the previous value.
    uint64_t SetLimit(int directionFlag, int totalFlag, uint64_t kibPerSecond);
    void Register(NWRateLimiterObject* limiter);
    void Unregister(NWRateLimiterObject* limiter);
    // One refill; the timer runs it every tick.
    void _Tick();
    // Starts the timer again when a tick has stopped it: a limiter may now need the next tick.
    void NeedTicks();
    // Whether the timer runs, and the ticks run so far (the tests read them).
    bool IsTicking() const { return !m_resting.load(); }
    uint64_t GetTickCount() const { return m_ticks.load(); }

private:
    struct Item : NWNodeList::Node, NWPooled<Item, 100> {
        explicit Item(NWRateLimiterObject* owner) : limiter(owner) {}
        NWRateLimiterObject* limiter;
    };

    static void _TimerCallback(NWTask* task, NWIOContext* record);
    static void _TaskClosed(NWTask* task, NWIOContext* record);
    void _WakeWaiters();
    // Scheduler lock held.
    void NeedTicksLocked();
    // After a tick that found nothing left to do: stops the timer unless a limiter has been
    // charged or has begun to wait meanwhile.
    void RestLocked();
    // Scheduler lock held. Bytes per second of the direction's total and per-connection limits.
    uint64_t TotalBytes(int direction) const;
    uint64_t PerConnectionBytes(int direction) const;
    // The share of one limiter per tick with the current count.
    uint64_t Share(int direction) const;

    NWMutex m_lock;
    NWTimerMgr* m_timerManager = nullptr;
    NWTask* m_task = nullptr;
    NWTimer* m_timer = nullptr;
    bool m_limitsSet = false;
    uint32_t m_capMode = 0;
    // Direction 0 total, direction 0 per connection, direction 1 total, direction 1 per connection.
    uint64_t m_limits[4] = {kUnlimited, kUnlimited, kUnlimited, kUnlimited};
    int64_t m_carry[2] = {0, 0};
    TNodeList<Item> m_registered;
    std::vector<NWRateLimiterObject*> m_wake[2];
    std::vector<NWRateLimiterObject*> m_hungry;
    std::vector<NWRateLimiterObject*> m_redistribute;
    // Set (and the timer stopped) by a tick after which every budget stood at its cap with nobody
    // waiting; cleared by NeedTicks. Read without the lock by the limiters.
    std::atomic<bool> m_resting{false};
    std::atomic<uint64_t> m_ticks{0};
    // Set by the task's close handler: no tick can run after it.
    NWSysEvent m_taskClosed;
};

// Both limits of a direction (0 inbound, 1 outbound), as the servers' speed settings give them;
// nothing without a scheduler.
void nw_rate_set_limits(NWRateScheduler* scheduler, int direction, uint64_t total, uint64_t perConnection);

}  // namespace NW
