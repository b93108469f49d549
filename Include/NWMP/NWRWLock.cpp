/*
 * Readers and writers meet in one atomic state word, while writers also queue by ticket. A lock
 * call sleeps only after checking its condition again under the mutex, and wake-ups broadcast
 * under that mutex, so a change between check and sleep is not missed.
 */
#include "NWMP/NWRWLock.h"

namespace NW {

NWRWLock::NWRWLock() : NWMagic(nw_fourcc("RWLk"))
{
    m_readers.Init(&m_mutex);
    m_writers.Init(&m_mutex);
}

int NWRWLock::Lock(int mode)
{
    if (mode == kShared) {
        if (WriterQueued()) {
            NWMutexLock hold(m_mutex);
            if (WriterQueued()) {
                ++m_waitingReaders;
                m_readers.Wait();
                --m_waitingReaders;
            }
        }
        // The reader counts itself before testing the writer bit: from here on a writer's exchange
        // from 0 fails.
        m_state.fetch_add(2);
        while (m_state.load() & 1) {
            NWMutexLock hold(m_mutex);
            if (m_state.load() & 1) {
                ++m_waitingReaders;
                m_readers.Wait();
                --m_waitingReaders;
            }
        }
        m_writerGrants.store(0);
        return 0;
    }
    uint32_t ticket = m_ticket.fetch_add(1);
    while (m_serving.load() != ticket) {
        NWMutexLock hold(m_mutex);
        if (m_serving.load() != ticket) m_writers.Wait();
    }
    for (int32_t expected = 0; !m_state.compare_exchange_strong(expected, 1); expected = 0) {
        NWMutexLock hold(m_mutex);
        if (m_state.load() != 0) m_writers.Wait();
    }
    m_writerGrants.fetch_add(1);
    return 0;
}

int NWRWLock::Unlock(int mode)
{
    if (mode == kShared) {
        // With two readers the state goes from 4 to 2 and the other one still holds the lock.
        if (m_state.fetch_sub(2) - 2 > 1) return 0;
        if (WriterQueued()) {
            NWMutexLock hold(m_mutex);
            m_writers.Broadcast();
        }
        return 0;
    }
    m_state.fetch_sub(1);
    m_serving.fetch_add(1);
    bool queued = WriterQueued();
    bool readersWoken = false;
    // A state above 1 means readers have already counted themselves and block the next writer, so
    // they must be woken: 3 became 2 above.
    if (m_writerGrants.load() >= kWriterRunLimit || !queued || m_state.load() > 1) {
        NWMutexLock hold(m_mutex);
        if (m_waitingReaders > 0) {
            m_readers.Broadcast();
            readersWoken = true;
        }
    }
    if (!queued) return 0;
    if (!readersWoken) {
        NWMutexLock hold(m_mutex);
        m_writers.Broadcast();
    }
    return 0;
}

}  // namespace NW
