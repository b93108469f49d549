/*
 * Runs real threads to check how NWThread starts, joins and reports its exit code. A thread is
 * either joinable, and gives its result through Join, or detached, and signals through an event;
 * the constructor used decides which. Misuse is expected to throw NWThreadInvalid. The tests
 * delete a thread object themselves only if it was never started.
 */
#include "NWMP/NWThread.h"

#include <gtest/gtest.h>

#include <atomic>

#include "NWMP/NWException.h"
#include "NWMP/NWSysEvent.h"

using namespace NW;

namespace {

// The number travels in the pointer value itself, so nothing is dereferenced and a null argument
// gives exit code 0.
uint32_t ReturnArgument(void* argument) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(argument)); }

struct SelfJoin {
    NWThread* thread = nullptr;
    NWSysEvent started;
};

// The exception is caught inside the thread and turned into exit code 1, which the outer Join
// hands to the test; 0 would mean that the self-join went through.
uint32_t JoinOwnThread(void* argument)
{
    auto* self = static_cast<SelfJoin*>(argument);
    // Holds the thread back until Start has returned in the creating thread.
    self->started.Wait();
    try {
        self->thread->Join(nullptr);
    } catch (const NWThreadInvalid&) {
        return 1;
    }
    return 0;
}

class FlagThread : public NWThread {
public:
    // The constructor without a routine parameter makes a detached thread, whose body is
    // RunDetached.
    FlagThread(NWSysEvent* done, std::atomic<int>* runs) : NWThread(nullptr, THREAD_PRIORITY_NORMAL), m_done(done), m_runs(runs) {}

protected:
    void RunDetached(void*) override
    {
        // Counted before the event is set, so a test woken by the event already sees the run.
        m_runs->fetch_add(1);
        m_done->Set();
    }

private:
    NWSysEvent* m_done;
    std::atomic<int>* m_runs;
};

class BodyThread : public NWThread {
public:
    // Passing a null routine in the three-argument form keeps the thread joinable and makes it run
    // RunJoinable.
    BodyThread() : NWThread(nullptr, nullptr, THREAD_PRIORITY_BELOW_NORMAL) {}

protected:
    uint32_t RunJoinable(void*) override { return 77; }
};

}  // namespace

TEST(NWThread, JoinReturnsTheRoutinesResultAsExitCode)
{
    auto* thread = new NWThread(ReturnArgument, reinterpret_cast<void*>(uintptr_t{4242}), THREAD_PRIORITY_HIGHEST);
    thread->Start();
    uint32_t code = 0;
    thread->Join(&code);
    EXPECT_EQ(code, 4242u);
}

TEST(NWThread, JoinableObjectWithoutRoutineRunsItsBody)
{
    auto* thread = new BodyThread;
    thread->Start();
    uint32_t code = 0;
    thread->Join(&code);
    EXPECT_EQ(code, 77u);
}

TEST(NWThread, StartingTwiceThrowsInvalid)
{
    auto* thread = new NWThread(ReturnArgument, nullptr, THREAD_PRIORITY_NORMAL);
    thread->Start();
    EXPECT_THROW(thread->Start(), NWThreadInvalid);
    // The refused second Start must leave the first run intact, so the thread can still be joined.
    thread->Join(nullptr);
}

TEST(NWThread, JoiningFromItsOwnThreadThrowsInvalid)
{
    SelfJoin self;
    self.thread = new NWThread(JoinOwnThread, &self, THREAD_PRIORITY_NORMAL);
    self.thread->Start();
    self.started.Set();
    uint32_t code = 0;
    // This join comes from another thread and must succeed even though the thread's own attempt
    // was refused.
    self.thread->Join(&code);
    EXPECT_EQ(code, 1u);
}

TEST(NWThread, JoiningAnUnstartedOrDetachedThreadThrowsInvalid)
{
    auto* unstarted = new NWThread(ReturnArgument, nullptr, THREAD_PRIORITY_NORMAL);
    EXPECT_THROW(unstarted->Join(nullptr), NWThreadInvalid);
    delete unstarted;

    NWSysEvent done;
    std::atomic<int> runs{0};
    auto* detached = new FlagThread(&done, &runs);
    EXPECT_THROW(detached->Join(nullptr), NWThreadInvalid);
    delete detached;
    // Deleting a detached thread that was never started must not run its body.
    EXPECT_EQ(runs.load(), 0);
}

TEST(NWThread, DetachedThreadRunsItsBodyAndDeletesItself)
{
    NWSysEvent done;
    std::atomic<int> runs{0};
    (new FlagThread(&done, &runs))->Start();
    EXPECT_TRUE(done.Wait(10000));
    EXPECT_EQ(runs.load(), 1);
}

TEST(NWThread, ThreadNumbersAreDistinct)
{
    auto* a = new NWThread(ReturnArgument, nullptr, THREAD_PRIORITY_NORMAL);
    auto* b = new NWThread(ReturnArgument, nullptr, THREAD_PRIORITY_NORMAL);
    EXPECT_NE(a->GetNumber(), b->GetNumber());
    EXPECT_EQ(a->GetState(), NWThread::kCreated);
    delete a;
    delete b;
}

TEST(NWThread, CurrentThreadOfAnNWThreadIsItsObject)
{
    struct Probe {
        NWThread* thread = nullptr;
        NWThread* seen = nullptr;
        NWSysEvent go;
    } probe;
    auto* thread = new NWThread(
        [](void* argument) -> uint32_t {
            auto* p = static_cast<Probe*>(argument);
            p->go.Wait();
            NWCurrentThread current;
            p->seen = current.Get();
            return 0;
        },
        &probe, THREAD_PRIORITY_NORMAL);
    probe.thread = thread;
    thread->Start();
    probe.go.Set();
    thread->Join(nullptr);
    // Join has returned, so the thread's write to seen is complete. Only the pointer values are
    // compared; the object is not used again.
    EXPECT_EQ(probe.seen, probe.thread);
}
