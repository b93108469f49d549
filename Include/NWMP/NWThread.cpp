/*
 * Wraps a POSIX thread in an object that keeps its state, handle and exit code. Start creates the
 * thread, _EntryPoint runs the routine or one of the Run methods, and Exit records the result and
 * ends the thread. A detached object is deleted in Exit and a joinable one by a successful Join,
 * so neither may be used afterwards. t_current leads from a running thread to its object;
 * NWCurrentThread lends a spare one to threads that have none.
 */
#include "NWMP/NWThread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <new>

#include "NWMP/NWCallOnce.h"
#include "NWMP/NWException.h"
#include "NWMP/NWWin32Error.h"

namespace NW {
namespace {

thread_local NWThread* t_current = nullptr;

std::atomic<uint32_t> g_threadNumbers{0};

// Spare wrappers for threads that were not started through NWThread; never freed.
struct SpareList {
    NWMutex lock;
    NWThread* first = nullptr;
};
// Built by placement new and never destroyed, so a thread that returns a wrapper during process
// exit still finds a live lock.
alignas(SpareList) unsigned char g_sparesStorage[sizeof(SpareList)];
SpareList* g_spares = nullptr;
NWOnceState g_initOnce;

// Nice values run the other way: the higher the priority, the lower the result. A priority between
// the named levels gets 0.
int NiceFor(int priority)
{
    if (priority <= THREAD_PRIORITY_IDLE) return 19;
    if (priority >= THREAD_PRIORITY_TIME_CRITICAL) return -20;
    switch (priority) {
    case THREAD_PRIORITY_LOWEST: return 10;
    case THREAD_PRIORITY_BELOW_NORMAL: return 5;
    case THREAD_PRIORITY_ABOVE_NORMAL: return -5;
    case THREAD_PRIORITY_HIGHEST: return -10;
    default: return 0;
    }
}

// Wraps the thread that runs the static initialisers (the main thread).
const bool g_initialized = (NWThread::Initialize(), true);

}  // namespace

void NWThread::Initialize()
{
    nw_call_once(g_initOnce, [] {
        g_spares = new (g_sparesStorage) SpareList;
        auto* wrapper = new NWThread(nullptr, THREAD_PRIORITY_NORMAL);
        // This thread is already running, so what Start and _EntryPoint would set is filled in by
        // hand.
        wrapper->m_state = kRunning;
        wrapper->m_handle = pthread_self();
        wrapper->m_tid = gettid();
        t_current = wrapper;
        ApplyPriority(THREAD_PRIORITY_NORMAL);
    });
}

NWThread::NWThread(Routine routine, void* argument, int priority)
    : m_priority(priority), m_number(g_threadNumbers.fetch_add(1) + 1), m_routine(routine),
      m_argument(argument), m_detached(false)
{
    m_wakeup.Create(0);
}

NWThread::NWThread(void* argument, int priority)
    : m_priority(priority), m_number(g_threadNumbers.fetch_add(1) + 1), m_routine(nullptr),
      m_argument(argument), m_detached(true)
{
    m_wakeup.Create(0);
}

NWThread::~NWThread()
{
    // A joinable thread that was never joined must not keep its system resources.
    if (m_hasHandle && !m_detached) pthread_detach(m_handle);
}

void NWThread::RunDetached(void*) {}

uint32_t NWThread::RunJoinable(void*) { return 0; }

int32_t NWThread::GetState()
{
    NWMutexLock hold(m_lock);
    return m_state;
}

void NWThread::ApplyPriority(int priority)
{
    // On Linux a thread id given here changes that thread alone. The result is not checked:
    // without the privilege to raise priority, the nice value stays as it was.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), NiceFor(priority));
}

void NWThread::Start()
{
    NWMutexLock hold(m_lock);
    if (m_state != kCreated) throw NWThreadInvalid();
    // The new thread passes this object's lock before it runs anything, so it stays suspended
    // until the state is set.
    int result = pthread_create(&m_handle, nullptr, _EntryPoint, this);
    // The state is still kCreated here, so the caller keeps the object and may start it again or
    // delete it.
    if (result != 0) throw NWThreadFatal(nw_win32_error_from_errno(result));
    m_hasHandle = true;
    // Done under the lock: the new thread is still held at its gate and cannot yet finish and
    // delete a detached object.
    if (m_detached) pthread_detach(m_handle);
    m_state = kRunning;
}

void* NWThread::_EntryPoint(void* object)
{
    auto* self = static_cast<NWThread*>(object);
    {
        NWMutexLock gate(self->m_lock);
        self->m_tid = gettid();
    }
    ApplyPriority(self->m_priority);
    t_current = self;
    // Exit does not return, so a thread with a routine never reaches the Run methods.
    if (self->m_routine) Exit(self->m_routine(self->m_argument));
    if (self->m_detached) {
        self->RunDetached(self->m_argument);
        Exit(0);
    }
    Exit(self->RunJoinable(self->m_argument));
}

void NWThread::Exit(uint32_t exitCode)
{
    NWThread* self = t_current;
    t_current = nullptr;
    if (self) {
        bool detached;
        {
            NWMutexLock hold(self->m_lock);
            self->m_state = kFinished;
            self->m_exitCode = exitCode;
            // Copied out so that the delete comes after the lock, a member of the object, is
            // released.
            detached = self->m_detached;
        }
        if (detached) delete self;
    }
    pthread_exit(nullptr);
}

void NWThread::Join(uint32_t* exitCode)
{
    {
        NWMutexLock hold(m_lock);
        if (m_state != kRunning && m_state != kFinished) throw NWThreadInvalid();
        if (m_detached || t_current == this) throw NWThreadInvalid();
    }
    // Waits without the lock, which the ending thread needs in Exit. Once joined, that thread is
    // gone and m_exitCode can be read unlocked.
    int result = pthread_join(m_handle, nullptr);
    if (result != 0) throw NWThreadFatal(nw_win32_error_from_errno(result));
    // Keeps the destructor from detaching a handle that has already been joined.
    m_hasHandle = false;
    if (exitCode) *exitCode = m_exitCode;
    delete this;
}

// A borrowed wrapper is not stored in t_current, so two of these objects alive on one such thread
// hold different wrappers.
NWCurrentThread::NWCurrentThread() : m_thread(t_current), m_borrowed(false)
{
    if (m_thread) return;
    NWThread::Initialize();
    m_borrowed = true;
    {
        NWMutexLock hold(g_spares->lock);
        m_thread = g_spares->first;
        if (m_thread) g_spares->first = m_thread->m_nextSpare;
    }
    if (!m_thread) m_thread = new NWThread(nullptr, THREAD_PRIORITY_NORMAL);
}

NWCurrentThread::~NWCurrentThread()
{
    if (!m_borrowed) return;
    NWMutexLock hold(g_spares->lock);
    m_thread->m_nextSpare = g_spares->first;
    g_spares->first = m_thread;
}

}  // namespace NW
