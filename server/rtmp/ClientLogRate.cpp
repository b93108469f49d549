/*
 * Counts admitted lines in windows of at least one second, each opened by the first call after the
 * previous one has run out.
 */
#include "ClientLogRate.h"

#include "NWMP/NWLogFunctions.h"

namespace RTMP {

bool ClientLogRate::Admit()
{
    uint32_t leftOut = 0;
    {
        NW::NWMutexLock lock(m_lock);
        auto now = std::chrono::steady_clock::now();
        if (now - m_windowStart >= std::chrono::seconds(1)) {
            m_windowStart = now;
            m_written = 0;
            leftOut = m_leftOut;
            m_leftOut = 0;
        }
        if (m_written >= kLinesPerSecond) {
            ++m_leftOut;
            return false;
        }
        ++m_written;
    }
    // Logged after the lock is released, so other callers do not wait for the write.
    if (leftOut > 0)
        NW::nw_log_warning(__FILE__, __LINE__, m_where, "%u more lines of this kind were left out", leftOut);
    return true;
}

} // namespace RTMP
