/*
 * Turns a millisecond limit into one absolute monotonic time, so that a caller's loop can call
 * Wait again after a spurious wake-up without extending the limit.
 */
#include "NWMP/NWDeadline.h"

namespace NW {
namespace {

constexpr uint64_t kUnlimitedMs = 100ull * 365 * 24 * 3600 * 1000;

}  // namespace

int nw_monotonic_cond_init(pthread_cond_t* cond)
{
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    int result = pthread_cond_init(cond, &attr);
    pthread_condattr_destroy(&attr);
    return result;
}

NWDeadline::NWDeadline(uint64_t milliseconds)
    : m_unlimited(milliseconds >= kUnlimitedMs)
{
    if (m_unlimited) return;
    clock_gettime(CLOCK_MONOTONIC, &m_at);
    m_at.tv_sec += static_cast<time_t>(milliseconds / 1000);
    m_at.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000;
    // pthread_cond_timedwait rejects nanoseconds of 1000000000 or more. Adding 1500 ms to 10 s
    // 700000000 ns gives 11 s 1200000000 ns, carried here to 12 s 200000000 ns.
    if (m_at.tv_nsec >= 1000000000) {
        m_at.tv_nsec -= 1000000000;
        ++m_at.tv_sec;
    }
}

int NWDeadline::Wait(pthread_cond_t* cond, pthread_mutex_t* mutex) const
{
    // The condition must come from nw_monotonic_cond_init; a default one would compare m_at with
    // the wall clock.
    return m_unlimited ? pthread_cond_wait(cond, mutex) : pthread_cond_timedwait(cond, mutex, &m_at);
}

}  // namespace NW
