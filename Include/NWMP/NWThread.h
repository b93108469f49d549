#pragma once
// The foundation's thread object. A thread is created suspended, given its priority and then
// resumed; the object is reachable from its thread. Every server thread except the main thread
// is an NWThread; other threads borrow a wrapper when they need one (NWCurrentThread).

#include <pthread.h>
#include <sys/types.h>

#include <cstdint>

#include "NWMP/NWFixedAlloc.h"
#include "NWMP/NWMutex.h"
#include "NWMP/NWSemaphore.h"

namespace NW {

// Windows thread priority values; on Linux they become nice values of the thread (a best effort:
// raising a priority needs the right to do so and is skipped without it).
constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;

class NWThread : public NWPooled<NWThread, 100> {
public:
    using Routine = uint32_t (*)(void* argument);
    enum State : int32_t { kCreated = 0, kRunning = 1, kFinished = 2 };

    // Once per process (later calls return at once); also run by a static initialiser.
    static void Initialize();

    // A joinable thread that will run the routine; a null routine runs RunJoinable.
    NWThread(Routine routine, void* argument, int priority);
    // A detached thread without routine: it runs RunDetached and deletes itself when it ends.
    NWThread(void* argument, int priority);
    virtual ~NWThread();
    NWThread(const NWThread&) = delete;
    NWThread& operator=(const NWThread&) = delete;

    // Throws NWThreadInvalid unless the thread is still unstarted; NWThreadFatal when the system
    // thread cannot be made.
    void Start();
    // Waits for the thread, stores its exit code (when out is not null) and deletes the object.
    // Throws NWThreadInvalid for an unstarted, detached or the calling thread's own object.
    void Join(uint32_t* exitCode);
    // Ends the calling thread; the code is kept in its (joinable) object.
    [[noreturn]] static void Exit(uint32_t exitCode);

    int32_t GetState();
    uint32_t GetNumber() const { return m_number; }
    int GetPriority() const { return m_priority; }
    bool IsDetached() const { return m_detached; }

protected:
    virtual void RunDetached(void* argument);
    virtual uint32_t RunJoinable(void* argument);

private:
    friend class NWCondition;
    friend class NWCurrentThread;

    static void* _EntryPoint(void* object);
    static void ApplyPriority(int priority);

    NWMutex m_lock;
    int32_t m_state = kCreated;
    int m_priority;
    uint32_t m_number;
    Routine m_routine;
    void* m_argument;
    bool m_detached;
    bool m_hasHandle = false;
    pthread_t m_handle{};
    pid_t m_tid = 0;
    uint32_t m_exitCode = 0;
    // Waiting on a condition: the thread parks on its own semaphore, linked into the queue.
    NWSemaphore m_wakeup;
    NWThread* m_nextWaiter = nullptr;
    NWThread* m_prevWaiter = nullptr;
    bool m_waiting = false;
    NWThread* m_nextSpare = nullptr;
};

// The calling thread's object for one scope. A thread not started through NWThread borrows a
// spare wrapper, which goes back to the spare list at scope exit.
class NWCurrentThread {
public:
    NWCurrentThread();
    ~NWCurrentThread();
    NWCurrentThread(const NWCurrentThread&) = delete;
    NWCurrentThread& operator=(const NWCurrentThread&) = delete;

    NWThread* Get() const { return m_thread; }
    NWThread* operator->() const { return m_thread; }

private:
    NWThread* m_thread;
    bool m_borrowed;
};

}  // namespace NW
