#pragma once
// A reader-writer lock that serves writers in ticket order and lets waiting readers in after at
// most four consecutive writers. Its counters change with atomic operations; the mutex is held
// only around condition waits and wake-ups.

#include <atomic>
#include <cstdint>

#include "NWMP/NWCondition.h"
#include "NWMP/NWMagic.h"
#include "NWMP/NWMutex.h"

namespace NW {

class NWRWLock : public NWMagic {
public:
    static constexpr int kShared = 1;  // any other mode is exclusive
    static constexpr int32_t kWriterRunLimit = 4;

    NWRWLock();

    // Both return 0.
    int Lock(int mode);
    int Unlock(int mode);

private:
    bool WriterQueued() const { return m_ticket.load() != m_serving.load(); }

    NWMutex m_mutex;
    std::atomic<uint32_t> m_ticket{0};
    std::atomic<uint32_t> m_serving{0};
    // Bit 0 set while a writer holds the lock; 2 added per reader.
    std::atomic<int32_t> m_state{0};
    NWCondition m_readers;
    NWCondition m_writers;
    int32_t m_waitingReaders = 0;  // guarded by m_mutex
    std::atomic<int32_t> m_writerGrants{0};
};

}  // namespace NW
