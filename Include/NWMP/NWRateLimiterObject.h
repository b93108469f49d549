#pragma once
// A connection's byte budget per direction (0 and 1; connections charge what they send to
// direction 1). The rate scheduler refills the budgets every tick and calls OnRateEvent once a
// waiting direction may go on.

#include <atomic>
#include <cstdint>

#include "NWMP/NWMutex.h"

namespace NW {

class NWRateScheduler;

class NWRateLimiterObject {
public:
    NWRateLimiterObject();
    virtual ~NWRateLimiterObject();
    NWRateLimiterObject(const NWRateLimiterObject&) = delete;
    NWRateLimiterObject& operator=(const NWRateLimiterObject&) = delete;

    // Returns the previous scheduler; null means the connection is not limited.
    NWRateScheduler* SetScheduler(NWRateScheduler* scheduler);
    virtual void Register();
    virtual void Unregister();
    // Called on the scheduler's task when a waiting direction may go on; connections resume on
    // their own task.
    virtual void OnRateEvent(int direction);

    // Charges sent bytes: the budget drops by them, to 0 when it does not cover them.
    void Consume(int direction, uint64_t bytes);
    // Waits until the budget covers the bytes (flag 1); returns the previous waiting flag.
    uint32_t WaitForBudget(int direction, uint64_t bytes, uint32_t flag);
    // Holds the direction for the milliseconds in whole 250 ms ticks (rounded up); off ends it.
    uint32_t SetPause(int direction, uint32_t milliseconds, bool on);
    bool IsWaiting(int direction) const { return m_waiting[direction].load() != 0; }
    // -1 until the first share is granted.
    int64_t GetBudget(int direction);

private:
    friend class NWRateScheduler;

    // A charge or a wait may need the next tick of a scheduler that has stopped ticking.
    void NeedTicks();

    NWMutex m_lock;
    NWRateScheduler* m_scheduler = nullptr;
    std::atomic<uint32_t> m_waiting[2];
    int64_t m_budget[2] = {-1, -1};
    uint64_t m_wanted[2] = {0, 0};
    uint32_t m_pause[2] = {0, 0};
    uint32_t m_pauseTicks[2] = {0, 0};
    // Set by a tick that left the budget at its cap; a charge clears it and, if set, tells the
    // scheduler, which may have stopped ticking.
    bool m_full[2] = {false, false};
};

}  // namespace NW
