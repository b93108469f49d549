/*
 * An event built from a mutex, a condition variable and a flag. Set raises the flag and wakes the
 * waiters, and it stays raised until Reset, so later waits do not sleep. Failures are logged with
 * a Win32-style code; the constructor, Set and the untimed Wait also throw, while the timed Wait
 * just returns false.
 */
#include "NWMP/NWSysEvent.h"

#include <cerrno>

#include "NWMP/NWDeadline.h"
#include "NWMP/NWException.h"
#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWTaskMgr.h"
#include "NWMP/NWWin32Error.h"

namespace NW {

NWSysEvent::NWSysEvent(bool initiallySignalled) : m_signalled(initiallySignalled)
{
    int result = pthread_mutex_init(&m_mutex, nullptr);
    if (result == 0) {
        result = nw_monotonic_cond_init(&m_cond);
        // The destructor does not run when a constructor throws, so the mutex is undone here.
        if (result != 0) pthread_mutex_destroy(&m_mutex);
    }
    if (result != 0) {
        uint32_t code = nw_win32_error_from_errno(result);
        nw_log_error(__FILE__, __LINE__, "NW::Create", "CreateEvent[error code:%d]", code);
        throw CWin32Exception("NWSysEvent::Create()", code);
    }
}

NWSysEvent::~NWSysEvent()
{
    pthread_cond_destroy(&m_cond);
    pthread_mutex_destroy(&m_mutex);
}

void NWSysEvent::Set()
{
    pthread_mutex_lock(&m_mutex);
    // Changed under the mutex so that a waiter cannot miss it between testing the flag and going
    // to sleep.
    m_signalled = true;
    int result = pthread_cond_broadcast(&m_cond);
    pthread_mutex_unlock(&m_mutex);
    if (result != 0) {
        uint32_t code = nw_win32_error_from_errno(result);
        nw_log_error(__FILE__, __LINE__, "NW::NWSysEvent::Set", "SetEvent[error code:%d]", code);
        throw CWin32Exception("NWSysEvent::Set()", code);
    }
}

void NWSysEvent::Reset()
{
    pthread_mutex_lock(&m_mutex);
    m_signalled = false;
    pthread_mutex_unlock(&m_mutex);
}

bool NWSysEvent::Wait(uint32_t milliseconds)
{
    NWTaskMgr::BeforeBlocking();
    NWDeadline deadline(milliseconds == NW_INFINITE ? NW_WAIT_FOREVER : milliseconds);
    pthread_mutex_lock(&m_mutex);
    int result = 0;
    while (!m_signalled && result == 0) result = deadline.Wait(&m_cond, &m_mutex);
    // The flag decides, not the wait's result: a Set that arrives just as the time runs out still
    // counts.
    bool signalled = m_signalled;
    pthread_mutex_unlock(&m_mutex);
    if (!signalled && result != ETIMEDOUT) {
        nw_log_error(__FILE__, __LINE__, "NW::NWSysEvent::Wait", "WaitForSingleObject[error code:%d]",
                     nw_win32_error_from_errno(result));
    }
    return signalled;
}

void NWSysEvent::Wait()
{
    if (Wait(NW_INFINITE)) return;
    nw_log_error(__FILE__, __LINE__, "NW::NWSysEvent::Wait", "Unexpected timeout on infinite wait");
    throw NWException("NWSysEvent::Wait()", "Unexpected timeout on infinite wait");
}

}  // namespace NW
