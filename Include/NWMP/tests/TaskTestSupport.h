#pragma once
// Helpers of the task, event and timer tests: a gate that holds a task's worker, a wait for a
// condition with a generous limit, and a clock of timer deadlines.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <atomic>

#include "NWMP/NWEventFactory.h"
#include "NWMP/NWIOContext.h"
#include "NWMP/NWTask.h"
#include "NWMP/NWTimer.h"

namespace NW::test {

// Waits until the predicate holds, at most the limit; returns whether it holds.
inline bool WaitFor(const std::function<bool()>& predicate,
                    std::chrono::milliseconds limit = std::chrono::milliseconds(10000))
{
    auto until = std::chrono::steady_clock::now() + limit;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A record that runs a function.
class CallRecord : public NWIOContext {
public:
    explicit CallRecord(std::function<void()> call)
        : NWIOContext(nullptr, 0x7000, &CallRecord::Run, nullptr), m_call(std::move(call))
    {
    }
    static void Run(NWTask*, NWIOContext* record)
    {
        static_cast<CallRecord*>(record)->m_call();
        record->Free();
    }

private:
    std::function<void()> m_call;
};

// Posted to a task, it holds the worker that runs it until Open; Entered tells that it holds it.
class TaskGate {
public:
    TaskGate() = default;
    TaskGate(const TaskGate&) = delete;
    TaskGate& operator=(const TaskGate&) = delete;
    // Opens the gate and waits until the worker has left it.
    ~TaskGate()
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        m_open = true;
        m_cond.notify_all();
        m_cond.wait(hold, [this] { return !m_posted || m_left; });
    }

    void PostTo(NWTask* task)
    {
        m_posted = true;
        NWIOContext* record = new NWIOContext(nullptr, 0x7001, &TaskGate::Run, this);
        task->Post(&record);
    }
    bool WaitEntered()
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        return m_cond.wait_for(hold, std::chrono::seconds(10), [this] { return m_entered; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_open = true;
        m_cond.notify_all();
    }

private:
    static void Run(NWTask*, NWIOContext* record)
    {
        auto* gate = static_cast<TaskGate*>(record->m_context);
        record->Free();
        std::unique_lock<std::mutex> hold(gate->m_mutex);
        gate->m_entered = true;
        gate->m_cond.notify_all();
        gate->m_cond.wait(hold, [gate] { return gate->m_open; });
        gate->m_left = true;
        gate->m_cond.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_entered = false;
    bool m_open = false;
    bool m_posted = false;
    bool m_left = false;
};

// Returns once every record queued on the task before the call has run.
inline bool WaitForQueuedRecords(NWTask* task)
{
    std::atomic<bool> reached{false};
    NWIOContext* marker = new NWIOContext(
        nullptr, 0x7002,
        [](NWTask*, NWIOContext* record) {
            auto* flag = static_cast<std::atomic<bool>*>(record->m_context);
            record->Free();
            flag->store(true);
        },
        &reached);
    task->Post(&marker);
    return WaitFor([&] { return reached.load(); });
}

// A periodic timer on a timer manager: the deadlines it has passed tell how many expiries of
// another timer of the same period were due meanwhile, whatever the machine's speed.
class DeadlineClock {
public:
    DeadlineClock(NWTimerMgr* timers, NWTaskMgr* tasks, uint64_t periodMs)
    {
        m_task = new NWTask;
        m_task->Bind(tasks, 0);
        const uint64_t period = periodMs * 10000;
        m_timer = new NWTimer;
        m_timer->Start(timers, NWTimer::kPeriodic, nullptr, &period, m_task, &DeadlineClock::Fired, this);
    }
    ~DeadlineClock()
    {
        NWTimer::Release(&m_timer);
        // An expiry already running ends before the marker runs.
        WaitForQueuedRecords(m_task);
        NWTask::Release(&m_task);
    }
    DeadlineClock(const DeadlineClock&) = delete;
    DeadlineClock& operator=(const DeadlineClock&) = delete;
    // Returns once the clock has passed this many more deadlines.
    bool Pass(uint32_t deadlines)
    {
        const uint32_t until = m_fired.load() + deadlines;
        return WaitFor([&] { return m_fired.load() >= until; });
    }

private:
    static void Fired(NWTask*, NWIOContext* record)
    {
        ++static_cast<DeadlineClock*>(record->m_context)->m_fired;
        record->Free();
    }
    NWTask* m_task = nullptr;
    NWTimer* m_timer = nullptr;
    std::atomic<uint32_t> m_fired{0};
};

// Detaches the object and waits until its task has closed: only then has its last drain ended,
// so that the object may go.
inline bool DetachAndWait(NWEventFactory& object)
{
    std::atomic<bool> closed{false};
    object.GetTask()->AddHandler(
        [](NWTask*, NWIOContext* record) {
            auto* flag = static_cast<std::atomic<bool>*>(record->m_context);
            record->Free();
            flag->store(true);
        },
        &closed);
    object.Detach();
    return WaitFor([&] { return closed.load(); });
}

}  // namespace NW::test
