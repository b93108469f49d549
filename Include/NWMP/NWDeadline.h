#pragma once
// Time-limited waits on pthread conditions, measured on the monotonic clock so that changes of the
// wall clock neither shorten nor stretch a wait.

#include <pthread.h>
#include <time.h>

#include <cstdint>

namespace NW {

// The 32-bit "no time limit" of the wait calls that take 32-bit milliseconds.
constexpr uint32_t NW_INFINITE = 0xFFFFFFFF;
// The same for the calls that take 64-bit milliseconds.
constexpr uint64_t NW_WAIT_FOREVER = UINT64_MAX;

// Initialises a condition whose timed waits use the monotonic clock.
int nw_monotonic_cond_init(pthread_cond_t* cond);

class NWDeadline {
public:
    // NW_WAIT_FOREVER (or anything beyond a century): no limit.
    explicit NWDeadline(uint64_t milliseconds);
    // One wait of the caller's loop: 0 when woken (perhaps spuriously), ETIMEDOUT once the
    // deadline has passed, another error number on failure.
    int Wait(pthread_cond_t* cond, pthread_mutex_t* mutex) const;

private:
    bool m_unlimited;
    timespec m_at{};
};

}  // namespace NW
