/*
 * Runs tasks on real worker threads and checks the order in which their records run, the thread
 * they run on and how they are freed. A typical test posts records that log a label, waits until
 * the log has the expected size and compares it. Where order matters, a gate keeps a worker busy
 * while the records are queued. The fixture owns the log and the manager, and its teardown checks
 * that no LabelRecord is left alive.
 */
#include "NWMP/NWTaskMgr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "NWMP/NWSysEvent.h"
#include "NWMP/NWTask.h"
#include "NWMP/NWThread.h"
#include "TaskTestSupport.h"

namespace NW {
namespace {

using test::CallRecord;
using test::TaskGate;
using test::WaitFor;

// The labels of the records that ran, in the order they ran.
class RunLog {
public:
    // Called from worker threads while the test thread polls the log, hence the lock.
    void Add(const std::string& label)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_labels.push_back(label);
    }
    // Returns a copy, so the caller can compare it after the lock is released.
    std::vector<std::string> Get()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_labels;
    }
    size_t Size() { return Get().size(); }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_labels;
};

// The callbacks are plain functions without access to the fixture, so they reach its log through
// this pointer. It has to be set before any record runs.
RunLog* g_log = nullptr;

// A record that logs its label when run and counts its own deletion.
class LabelRecord : public NWIOContext {
public:
    // The target and code are what CancelEvents and CollectEvents select by. Without a callback,
    // the record is never logged and the manager has to free it.
    LabelRecord(std::string label, uint32_t code = 0x7000, void* target = nullptr, bool withCallback = true)
        : NWIOContext(target, code, withCallback ? &LabelRecord::Run : nullptr, nullptr), m_label(std::move(label))
    {
        ++s_live;
    }
    ~LabelRecord() override { --s_live; }

    static void Run(NWTask*, NWIOContext* record)
    {
        // The label lives in the record, so it must be logged before Free. A waiting test can
        // therefore see the label shortly before s_live drops.
        g_log->Add(static_cast<LabelRecord*>(record)->m_label);
        record->Free();
    }

    // Atomic because records are deleted on workers as well as on the test thread.
    static std::atomic<int> s_live;
    std::string m_label;
};

std::atomic<int> LabelRecord::s_live{0};

std::string Label(const char* prefix, int index)
{
    std::string label = prefix;
    label += std::to_string(index);
    return label;
}

// Takes the pointer by value so that a new expression can be passed directly; the task's Post
// needs the address of a pointer variable.
void Post(NWTask* task, NWIOContext* record) { task->Post(&record); }

void LogHandler(NWTask*, NWIOContext* record)
{
    // The context is the second argument given to AddHandler. The tests pass string literals,
    // which outlive the task.
    g_log->Add(static_cast<const char*>(record->m_context));
    record->Free();
}

class TaskMgrTest : public ::testing::Test {
protected:
    void SetUp() override { g_log = &m_log; }
    void TearDown() override
    {
        // Destroy frees records still queued, so the live count is checked after it. The log
        // pointer is cleared last because callbacks may use it until then. Tests that destroyed
        // the manager themselves left m_manager null.
        if (m_manager) NWTaskMgr::Destroy(&m_manager);
        EXPECT_EQ(LabelRecord::s_live.load(), 0);
        g_log = nullptr;
    }

    void StartManager(uint32_t threads, uint32_t perTurnLimit)
    {
        m_manager = new NWTaskMgr;
        ASSERT_EQ(m_manager->Start(threads, perTurnLimit, THREAD_PRIORITY_NORMAL), 0);
    }
    // A limit of 0 leaves the manager's limit in force. The test holds the one reference and must
    // release it or leave the task to Destroy.
    NWTask* NewTask(uint32_t perTurnLimit = 0)
    {
        auto* task = new NWTask;
        EXPECT_EQ(task->Bind(m_manager, perTurnLimit), 0);
        return task;
    }

    NWTaskMgr* m_manager = nullptr;
    RunLog m_log;
};

TEST_F(TaskMgrTest, StartWithoutThreadsFails)
{
    m_manager = new NWTaskMgr;
    EXPECT_EQ(m_manager->Start(0, 5, THREAD_PRIORITY_NORMAL), 3);
    EXPECT_EQ(m_manager->GetThreadCount(), 0u);
}

struct LimitCase {
    uint32_t managerLimit;
    uint32_t taskLimit;
};

class TaskMgrLimitTest : public TaskMgrTest, public ::testing::WithParamInterface<LimitCase> {};

// One worker: A holds 7 records and became ready before B and C. At a limit of 5, A runs 5, goes
// behind B and C, and runs its last 2 after them.
TEST_P(TaskMgrLimitTest, BusyTaskYieldsAfterItsTurnLimit)
{
    StartManager(1, GetParam().managerLimit);
    // This task occupies the single worker, so a, b and c become ready in posting order before any
    // of them runs.
    NWTask* gateTask = NewTask();
    NWTask* a = NewTask(GetParam().taskLimit);
    NWTask* b = NewTask(GetParam().taskLimit);
    NWTask* c = NewTask(GetParam().taskLimit);
    TaskGate gate;
    gate.PostTo(gateTask);
    ASSERT_TRUE(gate.WaitEntered());
    for (int i = 0; i < 7; ++i) Post(a, new LabelRecord(Label("A", i)));
    Post(b, new LabelRecord("B0"));
    Post(c, new LabelRecord("C0"));
    gate.Open();
    ASSERT_TRUE(WaitFor([&] { return m_log.Size() == 9; }));
    EXPECT_EQ(m_log.Get(), (std::vector<std::string>{"A0", "A1", "A2", "A3", "A4", "B0", "C0", "A5", "A6"}));
    for (NWTask* task : {gateTask, a, b, c}) NWTask::Release(&task);
}

// In the last case the task's 5 overrides the manager's 10. With 10 in force, A would run all 7
// records before B0.
INSTANTIATE_TEST_SUITE_P(Limits, TaskMgrLimitTest,
                         ::testing::Values(LimitCase{5, 0},  // the manager's limit applies
                                           LimitCase{0, 0},  // 0 at Start means 5
                                           LimitCase{10, 5}));


// The first task a turn makes ready runs on that turn's worker once the turn ends: no other
// worker is woken for it.
TEST_F(TaskMgrTest, ATaskMadeReadyByATurnRunsOnItsWorkerAfterTheTurn)
{
    StartManager(4, 5);
    NWTask* x = NewTask();
    NWTask* y = NewTask();
    // Every worker asleep: only a wake could take y before x's turn ends.
    ASSERT_TRUE(WaitFor([&] { return m_manager->GetSleepingCount() == 4; }));
    // A default thread id stands for no thread, which the wait below uses to tell that y hasn't
    // run yet.
    std::atomic<std::thread::id> xThread{}, yThread{};
    std::atomic<bool> xEnded{false}, yBeforeXEnded{false};
    Post(x, new CallRecord([&] {
        xThread = std::this_thread::get_id();
        Post(y, new CallRecord([&] {
            // Stored before yThread, because the test thread reads both results once yThread is
            // set.
            yBeforeXEnded = !xEnded.load();
            yThread = std::this_thread::get_id();
        }));
        // Keeps x's turn open long enough for a wrongly woken worker to run y before xEnded is
        // set.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        xEnded = true;
    }));
    ASSERT_TRUE(WaitFor([&] { return yThread.load() != std::thread::id(); }));
    EXPECT_EQ(yThread.load(), xThread.load());
    EXPECT_FALSE(yBeforeXEnded.load());
    for (NWTask* task : {x, y}) NWTask::Release(&task);
}

// A turn that waits for the task it made ready (a stop that posts and waits for the answer) gets
// a worker for that task when it starts waiting.
TEST_F(TaskMgrTest, ATurnWaitingForTheTaskItMadeReadyIsAnswered)
{
    // Two workers are needed: one blocks in x's wait while the other runs y.
    StartManager(2, 5);
    NWTask* x = NewTask();
    NWTask* y = NewTask();
    ASSERT_TRUE(WaitFor([&] { return m_manager->GetSleepingCount() == 2; }));
    NWSysEvent answered;
    std::atomic<bool> inTime{false}, finished{false};
    Post(x, new CallRecord([&] {
        Post(y, new CallRecord([&] { answered.Set(); }));
        // The time limit turns a deadlock into a failed check.
        inTime = answered.Wait(5000);
        // Must be the last store. The lambda refers to the test's locals, so the test may not
        // return before it is done with them.
        finished = true;
    }));
    ASSERT_TRUE(WaitFor([&] { return finished.load(); }));
    EXPECT_TRUE(inTime.load());
    for (NWTask* task : {x, y}) NWTask::Release(&task);
}

TEST_F(TaskMgrTest, LastReleaseRunsCloseHandlersInReverseOrder)
{
    StartManager(2, 5);
    NWTask* task = NewTask();
    for (const char* label : {"first", "second", "third"}) ASSERT_EQ(task->AddHandler(LogHandler, (void*)label), 0);
    NWTask* extra = nullptr;
    task->AddRef(&extra);
    // Drops the second reference: the pointer is cleared, but the close handlers must not run yet.
    NWTask::Release(&extra);
    EXPECT_EQ(extra, nullptr);
    EXPECT_EQ(m_log.Size(), 0u);  // one reference is left
    NWTask::Release(&task);
    EXPECT_EQ(task, nullptr);
    // The handlers run on a worker after Release has returned, so their labels have to be waited
    // for.
    ASSERT_TRUE(WaitFor([&] { return m_log.Size() == 3; }));
    EXPECT_EQ(m_log.Get(), (std::vector<std::string>{"third", "second", "first"}));
}

void PostFromHandler(NWTask* task, NWIOContext* record)
{
    g_log->Add("handler");
    record->Free();
    // Closing still accepts records, but a new handler is refused with 22.
    Post(task, new LabelRecord("posted while closing"));
    EXPECT_EQ(task->AddHandler(LogHandler, (void*)"too late"), 22);
}

TEST_F(TaskMgrTest, RecordPostedWhileClosingStillRuns)
{
    StartManager(1, 5);
    NWTask* task = NewTask();
    ASSERT_EQ(task->AddHandler(PostFromHandler, nullptr), 0);
    NWIOContext* last = new LabelRecord("last work");
    // Hands over the record and the test's reference in one call, so no Release follows. Closing
    // starts after the record has run.
    task->PostAndRelease(&last);
    EXPECT_EQ(last, nullptr);
    ASSERT_TRUE(WaitFor([&] { return m_log.Size() == 3; }));
    EXPECT_EQ(m_log.Get(), (std::vector<std::string>{"last work", "handler", "posted while closing"}));
}

TEST_F(TaskMgrTest, CancelEventsRemovesOnlyTheTargetsUnprotectedExpiries)
{
    StartManager(1, 10);
    NWTask* task = NewTask();
    int timer = 0, otherTimer = 0;
    TaskGate gate;
    // Holds the only worker, so the records posted next are still queued when CancelEvents looks
    // for them.
    gate.PostTo(task);
    ASSERT_TRUE(gate.WaitEntered());
    Post(task, new LabelRecord("expiry 1", 0x10001, &timer));
    auto* kept = new LabelRecord("protected expiry", 0x10002, &timer);
    kept->m_flags |= NW_IOCTX_PROTECTED;
    Post(task, kept);
    Post(task, new LabelRecord("other timer", 0x10001, &otherTimer));
    Post(task, new LabelRecord("receive", 0x20001, &timer));
    Post(task, new LabelRecord("expiry 3", 0x10003, &timer));
    // Two records match, expiry 1 and expiry 3. The protected one is in the code range but its
    // flag spares it, "other timer" has a different target, and 0x20001 lies above the range.
    EXPECT_EQ(task->CancelEvents(&timer, 0x10000, 0x1FFFF, nullptr), 2u);
    gate.Open();
    ASSERT_TRUE(WaitFor([&] { return m_log.Size() == 3; }));
    EXPECT_EQ(m_log.Get(), (std::vector<std::string>{"protected expiry", "other timer", "receive"}));
    NWTask::Release(&task);
}

TEST_F(TaskMgrTest, CollectEventsMatchesKeyAndKeepsOrder)
{
    StartManager(1, 10);
    NWTask* task = NewTask();
    TaskGate gate;
    gate.PostTo(task);
    ASSERT_TRUE(gate.WaitEntered());
    int key = 0;
    for (int i = 0; i < 4; ++i) {
        auto* record = new LabelRecord(Label("r", i));
        // Just r1 and r3 get the key; r0 and r2 keep the default.
        if (i % 2) record->m_key = &key;
        Post(task, record);
    }
    // Collected records leave the task and become the test's to free. Otherwise teardown would
    // count two still alive.
    TNodeList<NWIOContext> out;
    // All four records carry code 0x7000, so the key alone decides between them.
    EXPECT_EQ(task->CollectEvents(nullptr, 0x7000, 0x7000, &key, &out, false), 2u);
    EXPECT_EQ(static_cast<LabelRecord*>(out.GetAt(0))->m_label, "r1");
    EXPECT_EQ(static_cast<LabelRecord*>(out.GetAt(1))->m_label, "r3");
    while (NWIOContext* record = out.RemoveHead()) record->Free();
    gate.Open();
    ASSERT_TRUE(WaitFor([&] { return m_log.Size() == 2; }));
    EXPECT_EQ(m_log.Get(), (std::vector<std::string>{"r0", "r2"}));
    NWTask::Release(&task);
}

TEST_F(TaskMgrTest, RecordsWithoutCallbackAreFreed)
{
    StartManager(1, 5);
    NWTask* task = NewTask();
    for (int i = 0; i < 3; ++i) Post(task, new LabelRecord("silent", 0x7000, nullptr, false));
    // Queued last on the same task, so its label shows that the three silent records have been
    // dealt with.
    Post(task, new LabelRecord("done"));
    ASSERT_TRUE(WaitFor([&] { return m_log.Size() == 1; }));
    // Polled rather than checked once, since "done" logs its label before it is freed.
    EXPECT_TRUE(WaitFor([] { return LabelRecord::s_live.load() == 0; }));
    NWTask::Release(&task);
}

TEST_F(TaskMgrTest, DestroyFreesQueuedRecordsUnrun)
{
    m_manager = new NWTaskMgr;
    ASSERT_EQ(m_manager->Start(0, 5, THREAD_PRIORITY_NORMAL), 3);  // nothing runs the tasks
    NWTask* ready = NewTask();
    for (int i = 0; i < 3; ++i) Post(ready, new LabelRecord("never"));
    // This task has a close handler but nothing queued. The empty log at the end shows that
    // Destroy runs neither queued records nor close handlers.
    NWTask* idle = NewTask();
    ASSERT_EQ(idle->AddHandler(LogHandler, (void*)"never"), 0);
    EXPECT_EQ(LabelRecord::s_live.load(), 3);
    // Both tasks are still referenced here. Destroy deletes them anyway, so the test must not
    // release them afterwards.
    NWTaskMgr::Destroy(&m_manager);
    EXPECT_EQ(m_manager, nullptr);
    EXPECT_EQ(LabelRecord::s_live.load(), 0);
    EXPECT_EQ(m_log.Size(), 0u);
}

// A task that has run and gone idle is still the manager's: Destroy deletes it with its records.
TEST_F(TaskMgrTest, DestroyDeletesTasksThatWentIdle)
{
    StartManager(2, 5);
    NWTask* task = NewTask();
    ASSERT_EQ(task->AddHandler(LogHandler, (void*)"handler"), 0);
    Post(task, new LabelRecord("ran"));
    ASSERT_TRUE(WaitFor([&] { return m_log.Size() == 1; }));
    uint32_t lastRun = 0;
    task->GetLastRunTime(&lastRun);
    EXPECT_GT(lastRun, 0u);
    // Still referenced: the leak check of the sanitizer builds sees whether Destroy freed it.
    NWTaskMgr::Destroy(&m_manager);
}

TEST_F(TaskMgrTest, SetNameKeepsFifteenCharacters)
{
    StartManager(1, 5);
    NWTask* task = NewTask();
    int owner = 0;
    task->SetName("a-name-longer-than-fifteen", &owner);
    // The cut falls after the fifteenth character, the "t" of "than". The owner is handed back as
    // the same pointer.
    EXPECT_STREQ(task->GetName(), "a-name-longer-t");
    EXPECT_EQ(task->GetOwner(), &owner);
    NWTask::Release(&task);
}

}  // namespace
}  // namespace NW
