#pragma once
// A manual-reset event: once set it stays signalled, releasing every waiter, until Reset.

#include <pthread.h>

#include <cstdint>

namespace NW {

class NWSysEvent {
public:
    // Throws CWin32Exception ("NWSysEvent::Create()") when the event cannot be made.
    explicit NWSysEvent(bool initiallySignalled = false);
    ~NWSysEvent();
    NWSysEvent(const NWSysEvent&) = delete;
    NWSysEvent& operator=(const NWSysEvent&) = delete;

    void Set();
    void Reset();
    // True when signalled, false on time-out or failure (logged).
    bool Wait(uint32_t milliseconds);
    // Returns when signalled; a failure throws NWException ("NWSysEvent::Wait()").
    void Wait();

private:
    pthread_mutex_t m_mutex;
    pthread_cond_t m_cond;
    bool m_signalled;
};

}  // namespace NW
