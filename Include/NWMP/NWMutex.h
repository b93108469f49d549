#pragma once
// A critical section: a recursive lock (the owning thread may lock it again).

#include <pthread.h>

namespace NW {

class NWMutex {
public:
    NWMutex();
    ~NWMutex();
    NWMutex(const NWMutex&) = delete;
    NWMutex& operator=(const NWMutex&) = delete;

    void Lock() { pthread_mutex_lock(&m_mutex); }
    void Unlock() { pthread_mutex_unlock(&m_mutex); }

private:
    pthread_mutex_t m_mutex;
};

// Holds a lock for one scope.
class NWMutexLock {
public:
    explicit NWMutexLock(NWMutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
    ~NWMutexLock() { m_mutex.Unlock(); }
    NWMutexLock(const NWMutexLock&) = delete;
    NWMutexLock& operator=(const NWMutexLock&) = delete;

private:
    NWMutex& m_mutex;
};

}  // namespace NW
