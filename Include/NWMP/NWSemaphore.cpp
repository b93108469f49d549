/*
 * Counts permits under a mutex and lets waiters sleep on a condition variable until a permit is
 * there. Create must come before Wait and Post, which throw ERROR_INVALID_HANDLE otherwise; Close
 * ends that state and may be repeated. Post adds a permit and wakes a waiter, which takes it under
 * the lock.
 */
#include "NWMP/NWSemaphore.h"

#include <cerrno>

#include "NWMP/NWDeadline.h"
#include "NWMP/NWException.h"
#include "NWMP/NWTaskMgr.h"
#include "NWMP/NWWin32Error.h"

namespace NW {
namespace {

constexpr int32_t kMaxCount = 2147483647;

// The pthread functions return their error number instead of setting errno, so the result itself
// is converted.
void Check(int result)
{
    if (result != 0) throw NWThreadFatal(nw_win32_error_from_errno(result));
}

}  // namespace

NWSemaphore::NWSemaphore() = default;

NWSemaphore::~NWSemaphore() { Close(); }

void NWSemaphore::Create(int32_t initialCount)
{
    if (m_created) throw NWThreadFatal(ERROR_INVALID_HANDLE);
    if (initialCount < 0) throw NWThreadFatal(ERROR_INVALID_PARAMETER);
    Check(pthread_mutex_init(&m_mutex, nullptr));
    int result = nw_monotonic_cond_init(&m_cond);
    if (result != 0) {
        // m_created is still false here, so Close would skip this mutex; it has to be released
        // before the throw.
        pthread_mutex_destroy(&m_mutex);
        Check(result);
    }
    m_count = initialCount;
    m_created = true;
}

void NWSemaphore::Close()
{
    if (!m_created) return;
    m_created = false;
    pthread_cond_destroy(&m_cond);
    pthread_mutex_destroy(&m_mutex);
}

void NWSemaphore::Wait() { Wait(NW_WAIT_FOREVER); }

int NWSemaphore::Wait(uint64_t milliseconds)
{
    NWTaskMgr::BeforeBlocking();
    if (!m_created) throw NWThreadFatal(ERROR_INVALID_HANDLE);
    NWDeadline deadline(milliseconds);
    Check(pthread_mutex_lock(&m_mutex));
    int result = 0;
    while (m_count == 0 && result == 0) result = deadline.Wait(&m_cond, &m_mutex);
    // The count decides, not the wait's result: a permit posted just as the time runs out is still
    // taken and gives 1. The loop before it also absorbs wake-ups that find no permit.
    bool taken = m_count > 0;
    if (taken) --m_count;
    pthread_mutex_unlock(&m_mutex);
    if (result != 0 && result != ETIMEDOUT) throw NWThreadFatal(nw_win32_error_from_errno(result));
    return taken ? 1 : 0;
}

void NWSemaphore::Post()
{
    if (!m_created) throw NWThreadFatal(ERROR_INVALID_HANDLE);
    Check(pthread_mutex_lock(&m_mutex));
    bool full = m_count == kMaxCount;
    if (!full) ++m_count;
    pthread_mutex_unlock(&m_mutex);
    // Thrown only after the unlock, so that a refused post does not leave the mutex held.
    if (full) throw NWThreadFatal(ERROR_TOO_MANY_POSTS);
    Check(pthread_cond_signal(&m_cond));
}

}  // namespace NW
