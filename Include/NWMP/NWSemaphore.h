#pragma once
// A counting semaphore (maximum count 2147483647). Every failing system call throws NWThreadFatal
// with the Windows error code.

#include <pthread.h>

#include <cstdint>

#include "NWMP/NWDeadline.h"

namespace NW {

class NWSemaphore {
public:
    NWSemaphore();
    ~NWSemaphore();
    NWSemaphore(const NWSemaphore&) = delete;
    NWSemaphore& operator=(const NWSemaphore&) = delete;

    void Create(int32_t initialCount);
    void Close();
    // Waits without limit.
    void Wait();
    // Waits at most the given milliseconds (NW_WAIT_FOREVER: no limit); 1 when a count was
    // taken, 0 on time-out.
    int Wait(uint64_t milliseconds);
    // Releases by one; a release beyond the maximum count throws (ERROR_TOO_MANY_POSTS).
    void Post();

private:
    pthread_mutex_t m_mutex;
    pthread_cond_t m_cond;
    int32_t m_count = 0;
    bool m_created = false;
};

}  // namespace NW
