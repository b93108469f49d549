/*
 * Drives event factories on a real task manager and checks the order, the completion callbacks and
 * the lifetime of what they deliver. Events may be posted before or after Attach; worker threads
 * then pass them to _EventProc, so the tests poll with WaitFor before they compare results.
 * Recorder and OrderChecker are the procedures under observation, g_callbacks counts completions,
 * and LogCapture collects what the code logs about exceptions. Where timing matters, a TaskGate
 * holds the task until the wanted events are queued. Objects are detached before the fixture
 * destroys the manager they ran on.
 */
#include "NWMP/NWEventFactory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWTask.h"
#include "NWMP/NWTaskMgr.h"
#include "NWMP/NWThread.h"
#include "TaskTestSupport.h"

namespace NW {
namespace {

using test::DetachAndWait;
using test::TaskGate;
using test::WaitFor;

// Shared by the tests and reset in SetUp. It is atomic because callbacks run on worker threads
// while the test thread polls the value.
std::atomic<int> g_callbacks{0};
void CountCallback(NWEvent*) { ++g_callbacks; }

// Selects how Recorder ends an event: by the base class procedure, by nw_event_invoke, by
// returning true, or by throwing for type 1 and returning true for other types.
enum class Proc { kDefault, kInvokes, kHandles, kThrows };

// Records the events its procedure sees, in order; with kInvokes it hands every event to
// nw_event_invoke as a procedure does for types it does not handle.
class Recorder : public NWEventFactory {
public:
    explicit Recorder(Proc proc = Proc::kHandles) : m_proc(proc) {}

    // Returns a copy made under the lock, so the caller can compare it while further events
    // arrive.
    std::vector<uint32_t> Seen()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_seen;
    }
    size_t SeenCount() { return Seen().size(); }

    // Read without the lock in _EventProc, so set it before events can be delivered, as the tests
    // do before Attach.
    std::function<void(NWEvent*)> m_onEvent;

protected:
    bool _EventProc(NWEvent* event) override
    {
        {
            // The lock ends with this block, before m_onEvent runs, so the hook may post further
            // events or call Seen without deadlock. The event is recorded before it is handled: a
            // test that also needs the callback must wait for both counts.
            std::lock_guard<std::mutex> hold(m_mutex);
            m_seen.push_back(event->type);
        }
        if (m_onEvent) m_onEvent(event);
        switch (m_proc) {
            case Proc::kDefault:
                return NWEventFactory::_EventProc(event);
            case Proc::kInvokes:
                return nw_event_invoke(event);
            case Proc::kHandles:
                return true;
            case Proc::kThrows:
                // The type was recorded above, so an event whose handling fails still appears in
                // Seen.
                if (event->type == 1) throw std::runtime_error("handler failed");
                return true;
        }
        return true;
    }

private:
    Proc m_proc;
    std::mutex m_mutex;
    std::vector<uint32_t> m_seen;
};

// Takes the log lines of the code under test while it lives.
class LogCapture {
public:
    // The handler is swapped in the initializer and the lines are cleared afterwards, so each
    // capture starts empty. The storage is static because the handler is a plain function without
    // an object pointer; two captures alive at once would share it.
    LogCapture() : m_previous(nw_log_set_handler(Capture))
    {
        std::lock_guard<std::mutex> hold(s_mutex);
        s_lines.clear();
    }
    ~LogCapture() { nw_log_set_handler(m_previous); }

    static std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> hold(s_mutex);
        return s_lines;
    }

private:
    static void Capture(int level, const char* file, int, const char* function, const char* format, va_list args)
    {
        // Formatting happens on the stack before the lock is taken. Text beyond 511 characters is
        // cut off, which the short messages compared here do not reach.
        char text[512];
        vsnprintf(text, sizeof text, format, args);
        std::lock_guard<std::mutex> hold(s_mutex);
        s_lines.push_back(std::to_string(level) + "|" + file + "|" + function + "|" + text);
    }

    NWLogHandler m_previous;
    static inline std::mutex s_mutex;
    static inline std::vector<std::string> s_lines;
};

class EventFactoryTest : public ::testing::Test {
protected:
    // Every test gets a new manager and a zero callback count. The ASSERT ends the setup if the
    // manager cannot start, and the test body is then skipped.
    void SetUp() override
    {
        g_callbacks = 0;
        m_manager = new NWTaskMgr;
        ASSERT_EQ(m_manager->Start(4, 5, THREAD_PRIORITY_NORMAL), 0);
    }
    void TearDown() override { NWTaskMgr::Destroy(&m_manager); }

    NWTaskMgr* m_manager = nullptr;
};

TEST_F(EventFactoryTest, EventsPostedBeforeAttachAreDeliveredAtAttach)
{
    // Fewer, as many and more pending events than the object holds records for itself, and more
    // than its free list keeps.
    for (uint32_t count : {3u, 4u, 5u, 150u}) {
        Recorder object;
        std::vector<uint32_t> expected;
        for (uint32_t type = 1; type <= count; ++type) {
            EXPECT_EQ(object.PostEvent(type, nullptr, 0, 0, nullptr), 0);
            expected.push_back(type);
        }
        EXPECT_EQ(object.PendingEvents(), count);
        EXPECT_EQ(object.GetTask(), nullptr);
        ASSERT_EQ(object.Attach(m_manager), 0);
        // Delivery happens on another thread, so the test waits for the count first and compares
        // the order afterwards. ASSERT avoids comparing a half-delivered list.
        ASSERT_TRUE(WaitFor([&] { return object.SeenCount() == count; })) << count;
        EXPECT_EQ(object.Seen(), expected) << count;
        EXPECT_EQ(object.PendingEvents(), 0u);
        EXPECT_TRUE(DetachAndWait(object));
    }
}

struct CallbackCase {
    const char* name;
    Proc proc;
};

class EventCallbackTest : public EventFactoryTest, public ::testing::WithParamInterface<CallbackCase> {};

// Whether the procedure handles the event, hands it on or leaves it to the default, the
// completion callback (which frees the message) runs exactly once.
TEST_P(EventCallbackTest, CompletionCallbackRunsOnce)
{
    Recorder object(GetParam().proc);
    ASSERT_EQ(object.Attach(m_manager), 0);
    for (int i = 0; i < 5; ++i) object.PostEvent(7, nullptr, 0, 0, CountCallback);
    // The event is recorded before its callback runs, so SeenCount reaching 5 does not yet mean
    // that five callbacks have finished.
    ASSERT_TRUE(WaitFor([&] { return object.SeenCount() == 5 && g_callbacks == 5; }));
    // The wait above ends as soon as the count is 5. This pause gives a second callback for the
    // same event time to raise it to 6 or more.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(g_callbacks.load(), 5);
    EXPECT_TRUE(DetachAndWait(object));
}

INSTANTIATE_TEST_SUITE_P(Procedures, EventCallbackTest,
                         ::testing::Values(CallbackCase{"Default", Proc::kDefault},
                                           CallbackCase{"Invokes", Proc::kInvokes},
                                           CallbackCase{"Handles", Proc::kHandles}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EventFactoryTest, ExceptionFromEventProcIsLoggedAndLaterEventsArrive)
{
    LogCapture log;
    Recorder object(Proc::kThrows);
    ASSERT_EQ(object.Attach(m_manager), 0);
    // Type 1 makes the procedure throw, yet its callback must still run: the wait needs two
    // callbacks for two events.
    object.PostEvent(1, nullptr, 0, 0, CountCallback);
    object.PostEvent(2, nullptr, 0, 0, CountCallback);
    ASSERT_TRUE(WaitFor([&] { return object.SeenCount() == 2 && g_callbacks == 2; }));
    // The drain is not stuck: a later post is delivered too.
    object.PostEvent(3, nullptr, 0, 0, CountCallback);
    ASSERT_TRUE(WaitFor([&] { return object.SeenCount() == 3 && g_callbacks == 3; }));
    EXPECT_TRUE(DetachAndWait(object));
    // Comparing the whole list also proves that the two events handled normally logged nothing.
    EXPECT_EQ(log.Lines(),
              std::vector<std::string>{"1|NWEventQueue.cpp|NW::NWEventFactory::_DrainEvents|Unexpected error occured!"});
}

TEST_F(EventFactoryTest, DefaultProcedureCatchesWhatTheCallbackThrows)
{
    LogCapture log;
    Recorder object(Proc::kDefault);
    ASSERT_EQ(object.Attach(m_manager), 0);
    // The callback counts itself before it throws, so the wait below can see that it ran.
    object.PostEvent(1, nullptr, 0, 0, [](NWEvent*) {
        ++g_callbacks;
        throw 5;
    });
    object.PostEvent(2, nullptr, 0, 0, CountCallback);
    ASSERT_TRUE(WaitFor([&] { return g_callbacks == 2; }));
    EXPECT_TRUE(DetachAndWait(object));
    // The logged function is _EventProc, not _DrainEvents as in the test before: the default
    // procedure runs the callback itself and stops the exception there.
    EXPECT_EQ(log.Lines(),
              std::vector<std::string>{"1|NWEventQueue.cpp|NW::NWEventFactory::_EventProc|Unexpected error occured!"});
}

TEST_F(EventFactoryTest, EventPostedFromProcedureFollowsThePendingOnes)
{
    Recorder object;
    NWTask* task = nullptr;
    // Posts 99 while event 1 is still being handled. As 2 and 3 are queued by then, 99 must come
    // last.
    object.m_onEvent = [&](NWEvent* event) {
        if (event->type == 1) object.PostEvent(99, nullptr, 0, 0, nullptr);
    };
    ASSERT_EQ(object.Attach(m_manager), 0);
    TaskGate gate;
    // AddRef stores a counted pointer in task, which the Release at the end gives back.
    object.GetTask()->AddRef(&task);
    gate.PostTo(task);
    // With the task held in the gate, events 1 to 3 are all queued before the first is handled.
    // Without it, event 1 could post 99 before this thread had posted 2, and the expected order
    // would depend on scheduling.
    ASSERT_TRUE(gate.WaitEntered());
    for (uint32_t type = 1; type <= 3; ++type) object.PostEvent(type, nullptr, 0, 0, nullptr);
    gate.Open();
    ASSERT_TRUE(WaitFor([&] { return object.SeenCount() == 4; }));
    EXPECT_EQ(object.Seen(), (std::vector<uint32_t>{1, 2, 3, 99}));
    NWTask::Release(&task);
    EXPECT_TRUE(DetachAndWait(object));
}

TEST_F(EventFactoryTest, PoolMessagesAreReleasedAfterTheLastOne)
{
    Recorder object;
    void* first = object.Alloc(12);
    void* second = object.Alloc(8);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // A 12-byte request must still give an address that is a multiple of 8.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 8, 0u);
    std::vector<uint8_t> zeros(12, 0);
    EXPECT_EQ(std::memcmp(first, zeros.data(), 12), 0);
    // The mark lets the second event show that its message was not reused or cleared when the
    // first event finished.
    std::memset(second, 0xAB, 8);
    std::atomic<uint8_t> seenInSecond{0};
    object.m_onEvent = [&](NWEvent* event) {
        if (event->type == 2) seenInSecond = static_cast<uint8_t*>(event->message)[0];
    };
    // The fourth argument is 1 for these messages from Alloc; the posts without a message pass 0.
    object.PostEvent(1, first, 0, 1, nullptr);
    object.PostEvent(2, second, 0, 1, nullptr);
    ASSERT_EQ(object.Attach(m_manager), 0);
    ASSERT_TRUE(WaitFor([&] { return object.SeenCount() == 2; }));
    EXPECT_EQ(seenInSecond.load(), 0xAB);  // still allocated while the second event was handled
    // Released in one step: the next message takes the first one's place, zero-filled.
    void* again = object.Alloc(8);
    EXPECT_EQ(again, first);
    EXPECT_TRUE(DetachAndWait(object));
}

TEST_F(EventFactoryTest, DropPendingEventsRunsCallbacksAndDeliversNothing)
{
    Recorder object;
    for (int i = 0; i < 4; ++i) object.PostEvent(5, nullptr, 0, 0, CountCallback);
    object.DropPendingEvents();
    // Read without waiting: the callbacks have run on this thread by the time DropPendingEvents
    // returns.
    EXPECT_EQ(g_callbacks.load(), 4);
    EXPECT_EQ(object.PendingEvents(), 0u);
    ASSERT_EQ(object.Attach(m_manager), 0);
    // The object stays usable after the drop. Seeing just type 6 proves that none of the dropped
    // type 5 events was kept.
    object.PostEvent(6, nullptr, 0, 0, nullptr);
    ASSERT_TRUE(WaitFor([&] { return object.SeenCount() == 1; }));
    EXPECT_EQ(object.Seen(), (std::vector<uint32_t>{6}));
    EXPECT_TRUE(DetachAndWait(object));
}

TEST_F(EventFactoryTest, DetachRunsTheQueuedEventsThenTheCloseHandler)
{
    // On the heap because the close handler deletes it; the test must not touch it once Detach has
    // been called and its task pointer checked.
    auto* object = new Recorder;
    ASSERT_EQ(object->Attach(m_manager), 0);
    std::atomic<bool> closed{false};
    std::vector<uint32_t> seenAtClose;
    // Points into this test's locals, so the test must not return before the handler has finished.
    struct Close {
        Recorder* object;
        std::atomic<bool>* closed;
        std::vector<uint32_t>* seen;
    } close{object, &closed, &seenAtClose};
    ASSERT_EQ(object->GetTask()->AddHandler(
                  [](NWTask*, NWIOContext* record) {
                      // The context is read before the record is freed. The events are then copied
                      // before the object is deleted, and closed is set last, because the test
                      // thread reads seenAtClose and may return as soon as it sees the flag.
                      auto* state = static_cast<Close*>(record->m_context);
                      record->Free();
                      *state->seen = state->object->Seen();
                      delete state->object;
                      *state->closed = true;
                  },
                  &close),
              0);
    for (uint32_t type = 1; type <= 3; ++type) object->PostEvent(type, nullptr, 0, 0, nullptr);
    object->Detach();
    // The object lets go of its task at once, while the three queued events and the close handler
    // are still to run on it.
    EXPECT_EQ(object->GetTask(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return closed.load(); }));
    EXPECT_EQ(seenAtClose, (std::vector<uint32_t>{1, 2, 3}));
}

TEST_F(EventFactoryTest, DestroyingAnObjectWithAQueuedDrainIsSafe)
{
    auto* holder = new Recorder;
    ASSERT_EQ(holder->Attach(m_manager), 0);
    NWTask* task = nullptr;
    // This reference keeps the task usable after holder is deleted, with the drain still queued on
    // it.
    holder->GetTask()->AddRef(&task);
    TaskGate gate;
    gate.PostTo(task);
    ASSERT_TRUE(gate.WaitEntered());
    holder->PostEvent(1, nullptr, 0, 0, CountCallback);  // the drain waits behind the gate
    delete holder;
    EXPECT_EQ(g_callbacks.load(), 0);  // destruction drops pending events without callbacks
    gate.Open();
    // Gives the queued drain time to run, with its object already gone, before the reference is
    // released.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    NWTask::Release(&task);
}

// Checks that no two of an object's events run at once and that every poster's events arrive
// in its posting order.
class OrderChecker : public NWEventFactory {
public:
    // Event types serve as indexes into m_last, so posters must use types 0 to 7.
    static constexpr uint32_t kPosters = 8;

    std::atomic<int> m_inside{0};
    std::atomic<int> m_overlaps{0};
    std::atomic<int> m_outOfOrder{0};
    std::atomic<int> m_delivered{0};
    // Plain memory, written just by _EventProc: it relies on the rule this class checks, that one
    // event runs at a time.
    uint32_t m_last[kPosters] = {};

protected:
    bool _EventProc(NWEvent* event) override
    {
        // fetch_add returns the count before this call, so any value but 0 means another event is
        // still inside.
        if (m_inside.fetch_add(1) != 0) ++m_overlaps;
        uint32_t poster = event->type, sequence = event->value;
        // Sequences start at 1 because m_last starts at 0. A gap counts once: after 1, 2, 4, 5 the
        // 4 is compared with 3 and counted, then 5 matches 4 + 1.
        if (sequence != m_last[poster] + 1) ++m_outOfOrder;
        m_last[poster] = sequence;
        // Raised after the checks, so a thread that sees the full count also sees the final
        // m_overlaps and m_outOfOrder.
        ++m_delivered;
        m_inside.fetch_sub(1);
        return true;
    }
};

TEST_F(EventFactoryTest, EventsFromThreeThreadsKeepEachThreadsOrder)
{
    constexpr uint32_t kThreads = 3, kEvents = 2000;
    OrderChecker object;
    ASSERT_EQ(object.Attach(m_manager), 0);
    std::vector<std::thread> posters;
    for (uint32_t t = 0; t < kThreads; ++t)
        posters.emplace_back([&, t] {
            // The thread index travels as the type and the running number as the value, which is
            // how OrderChecker reads them. In total 3 * 2000 = 6000 events must arrive.
            for (uint32_t i = 1; i <= kEvents; ++i) object.PostEvent(t, nullptr, i, 0, nullptr);
        });
    for (auto& poster : posters) poster.join();
    ASSERT_TRUE(WaitFor([&] { return object.m_delivered == int(kThreads * kEvents); }));
    EXPECT_EQ(object.m_overlaps.load(), 0);
    EXPECT_EQ(object.m_outOfOrder.load(), 0);
    EXPECT_TRUE(DetachAndWait(object));
}

// Many threads post to a set of objects while other objects are attached, posted to and
// destroyed, so that tasks are created and deleted throughout.
TEST_F(EventFactoryTest, PostingStressWhileTasksComeAndGo)
{
    constexpr uint32_t kObjects = 6, kEvents = 1500;
    // Sized once and not grown, as the atomics inside keep the elements from being copied or
    // moved.
    std::vector<OrderChecker> objects(kObjects);
    for (auto& object : objects) ASSERT_EQ(object.Attach(m_manager), 0);
    std::atomic<bool> posting{true};
    std::atomic<int> churned{0};
    // Static so that the close handler, a lambda without captures, can reach them. They are set to
    // 0 by hand because they outlive one run of the test.
    static std::atomic<int> deleted, overlaps;
    deleted = 0;
    overlaps = 0;
    std::thread churn([&] {
        while (posting) {
            // Limits how many transient objects await deletion: at a difference of 16 one more is
            // made, at 17 the thread yields until one is gone.
            if (churned - deleted > 16) {
                std::this_thread::yield();
                continue;
            }
            auto* transient = new OrderChecker;
            ASSERT_EQ(transient->Attach(m_manager), 0);
            // The object goes with its task's last record.
            transient->GetTask()->AddHandler(
                [](NWTask*, NWIOContext* record) {
                    auto* done = static_cast<OrderChecker*>(record->m_context);
                    // Adds one if fewer or more than 20 events arrived, so events still queued at
                    // Detach must be delivered before this handler. The counters are read before
                    // the delete below.
                    overlaps += done->m_overlaps + done->m_outOfOrder + (done->m_delivered != 20);
                    delete done;
                    record->Free();
                    // Counted last, so when deleted equals churned each handler has finished with
                    // its object and record.
                    ++deleted;
                },
                transient);
            for (uint32_t i = 1; i <= 20; ++i) transient->PostEvent(0, nullptr, i, 0, nullptr);
            transient->Detach();
            ++churned;
        }
    });
    // Halfway, the first poster waits until two more transient objects have come and gone, so
    // the churn overlaps the posting however the threads are scheduled.
    std::atomic<bool> overlapped{false};
    std::vector<std::thread> posters;
    for (uint32_t t = 0; t < OrderChecker::kPosters; ++t)
        posters.emplace_back([&, t] {
            for (uint32_t i = 0; i < kEvents; ++i) {
                if (t == 0 && i == kEvents / 2) {
                    const int seen = deleted;
                    overlapped = WaitFor([&] { return deleted >= seen + 2; }, std::chrono::seconds(60));
                }
                // Each poster goes round the six objects: i = 0 to 5 sends sequence 1 to each, i =
                // 6 to 11 sequence 2. With 1500 events, every object gets 1 to 250 from each
                // poster, without gaps.
                objects[i % kObjects].PostEvent(t, nullptr, i / kObjects + 1, 0, nullptr);
            }
        });
    for (auto& poster : posters) poster.join();
    EXPECT_TRUE(overlapped) << "no transient object came and went while the posters ran";
    ASSERT_TRUE(WaitFor([&] {
        int total = 0;
        for (auto& object : objects) total += object.m_delivered;
        return total == int(OrderChecker::kPosters * kEvents);
    }));
    posting = false;
    churn.join();
    // churned no longer changes after the join, so the wait has a fixed target and overlaps is
    // complete when it succeeds.
    EXPECT_TRUE(WaitFor([&] { return deleted == churned; }));
    EXPECT_EQ(overlaps.load(), 0);
    for (auto& object : objects) {
        EXPECT_EQ(object.m_overlaps.load(), 0);
        EXPECT_EQ(object.m_outOfOrder.load(), 0);
        EXPECT_TRUE(DetachAndWait(object));
    }
}

}  // namespace
}  // namespace NW
