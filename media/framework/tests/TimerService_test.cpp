/*
 * Drives a TimerService through AddTimer and RemoveTimer and checks which sinks run, how often and
 * in what order. Apart from the last test, time is a counter: the test thread raises it in
 * Advance, the timer thread takes ticks from it in WaitForTick, and the two meet under one mutex.
 * Advance returns after the callbacks of its ticks have finished, so the counts can be compared
 * exactly without sleeping. The last test uses the default clock and real delays to check that
 * removal and destruction wait for a running callback.
 */
#include "media/framework/TimerService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A clock the test advances by hand: Advance(n) returns once the timer thread has handled n ticks.
class ManualTicks final : public TimerTickSource {
 public:
  bool WaitForTick(ryxcommon::OS::Event& stop) override {
    std::unique_lock lock(m_mutex);
    // Coming back for another tick is the proof that the previous one was handled, so m_done
    // catches up here and not where the tick is handed out. Advance therefore depends on the
    // thread calling WaitForTick once more after its last callback.
    m_done = m_given;
    m_changed.notify_all();
    for (;;) {
      // Stop is checked before pending ticks, so a stopped thread takes no further tick.
      if (stop.Check()) return false;
      if (m_given < m_requested) {
        ++m_given;
        return true;
      }
      // Setting the stop event does not notify m_changed, so the wait is kept short and the event
      // is polled.
      m_changed.wait_for(lock, 2ms);
    }
  }

  void Advance(int ticks) {
    std::unique_lock lock(m_mutex);
    m_requested += ticks;
    m_changed.notify_all();
    // The 20 s limit turns a stuck timer thread into a failure instead of a hang. A fatal
    // assertion leaves just this function, so the calling test still runs on.
    ASSERT_TRUE(m_changed.wait_for(lock, 20s, [&] { return m_done == m_requested; }));
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  long m_requested = 0, m_given = 0, m_done = 0;
};

// Records the ids it is called with; an optional action runs inside the callback.
class RecordingSink final : public TimerSink {
 public:
  void OnTimer(uint32_t id) override {
    std::lock_guard lock(m_mutex);
    calls.push_back(id);
    if (action) action(id);
  }
  std::vector<uint32_t> Calls() {
    std::lock_guard lock(m_mutex);
    return calls;
  }
  // Runs with m_mutex held, which is why the mutex is recursive: the action may call back into
  // this sink on the same thread. Set it before the timer is added, since the assignment itself
  // takes no lock.
  std::function<void(uint32_t)> action;

 private:
  std::recursive_mutex m_mutex;
  std::vector<uint32_t> calls;
};

class ThrowingSink final : public TimerSink {
 public:
  void OnTimer(uint32_t) override { throw std::runtime_error("sink failed"); }
};

// A service on the hand-driven clock: no tick happens unless the test advances it.
class TimerServiceTest : public ::testing::Test {
 protected:
  // Declared before the service so that it is destroyed after it: the timer thread may still be
  // inside WaitForTick while the service shuts down.
  ManualTicks ticks;
  TimerService service{ticks};
};

TEST_F(TimerServiceTest, FiresEveryPeriodTicksAndNeverForPeriodZero) {
  RecordingSink sink;
  // The arguments are period, id and sink. Zero and negative periods are accepted but do not fire;
  // a null sink is refused.
  ASSERT_TRUE(service.AddTimer(1, 1, &sink));
  ASSERT_TRUE(service.AddTimer(5, 5, &sink));
  ASSERT_TRUE(service.AddTimer(0, 0, &sink));
  ASSERT_TRUE(service.AddTimer(-3, 3, &sink));
  EXPECT_FALSE(service.AddTimer(1, 4, nullptr));
  ticks.Advance(10);
  const auto calls = sink.Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), 1u), 10);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), 5u), 2);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), 0u), 0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), 3u), 0);
  // Ticks 1 to 4 fill indexes 0 to 3 with id 1. Tick 5 is the first on which both timers are due,
  // giving id 1 at index 4 and id 5 at index 5.
  EXPECT_EQ(calls[4], 1u);
  EXPECT_EQ(calls[5], 5u) << "timers fire in registration order within a tick";
}

TEST_F(TimerServiceTest, DuplicateIdsCountOnTheirOwnAndRemoveTakesTheFirst) {
  RecordingSink a, b;
  service.AddTimer(2, 7, &a);
  service.AddTimer(3, 7, &b);
  service.RemoveTimer(99);  // not registered: nothing changes
  // In six ticks, period 2 fires at 2, 4 and 6, and period 3 at 3 and 6. Six more ticks bring b to
  // 4 calls, at 9 and 12.
  ticks.Advance(6);
  EXPECT_EQ(a.Calls().size(), 3u);
  EXPECT_EQ(b.Calls().size(), 2u);
  service.RemoveTimer(7);
  ticks.Advance(6);
  EXPECT_EQ(a.Calls().size(), 3u) << "the first timer with the id is gone";
  EXPECT_EQ(b.Calls().size(), 4u);
}

TEST_F(TimerServiceTest, ASinkThatThrowsStopsNeitherTheOthersNorTheThread) {
  ThrowingSink bad;
  RecordingSink good;
  // The throwing sink is registered first, so in each tick its exception comes before the good
  // sink's turn.
  service.AddTimer(1, 1, &bad);
  service.AddTimer(1, 2, &good);
  ticks.Advance(3);
  EXPECT_EQ(good.Calls().size(), 3u);
}

TEST_F(TimerServiceTest, RemovalDuringACallbackTakesEffectAtOnce) {
  RecordingSink first, second;
  // Runs on all three ticks; the second and third calls name an id that is already gone.
  first.action = [&](uint32_t) { service.RemoveTimer(2); };
  service.AddTimer(1, 1, &first);
  service.AddTimer(1, 2, &second);
  ticks.Advance(3);
  EXPECT_EQ(first.Calls().size(), 3u);
  EXPECT_TRUE(second.Calls().empty()) << "removed before its turn in the same tick";
}

TEST_F(TimerServiceTest, RemovingTheLastTimerFromItsCallbackEndsTheThread) {
  RecordingSink sink;
  // The removal runs on the timer thread itself, so it cannot wait for that thread to end without
  // blocking forever.
  sink.action = [&](uint32_t id) { service.RemoveTimer(id); };
  service.AddTimer(1, 1, &sink);
  ticks.Advance(1);
  EXPECT_EQ(sink.Calls().size(), 1u);

  RecordingSink again;
  service.AddTimer(1, 2, &again);
  ticks.Advance(2);
  EXPECT_EQ(again.Calls().size(), 2u) << "a new thread serves timers added afterwards";
  EXPECT_EQ(sink.Calls().size(), 1u);
}

TEST_F(TimerServiceTest, RemovingTheLastTimerEndsTheThreadAndAddingStartsANewOne) {
  RecordingSink sink;
  service.AddTimer(1, 1, &sink);
  ticks.Advance(2);
  service.RemoveTimer(1);
  EXPECT_EQ(sink.Calls().size(), 2u);
  service.AddTimer(2, 9, &sink);
  ticks.Advance(4);
  EXPECT_EQ(sink.Calls(), (std::vector<uint32_t>{1, 1, 9, 9}));
}

// With the real one-second clock: no sink runs once RemoveTimer or the destructor has returned,
// even when they race with a tick in progress.
class SlowSink final : public TimerSink {
 public:
  void OnTimer(uint32_t) override {
    // Raised before the sleep and cleared after the count, so once a test has seen true, a later
    // false means the callback has completed.
    inside = true;
    std::this_thread::sleep_for(300ms);
    ++calls;
    inside = false;
  }
  std::atomic<bool> inside{false};
  std::atomic<int> calls{0};
};

TEST(TimerServiceRealClockTest, StopsCleanlyWhileASinkRuns) {
  // Lives outside the block so that it outlasts the service, whose destructor may still be waiting
  // for a callback.
  SlowSink sink;
  {
    TimerService service;
    service.AddTimer(1, 1, &sink);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!sink.inside && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(sink.inside) << "the one-second timer fired";
    service.RemoveTimer(1);
    EXPECT_FALSE(sink.inside) << "RemoveTimer waited for the callback";
    const int calls = sink.calls;
    // Longer than the one-second period, so a timer that was still registered would show up as
    // another call.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(sink.calls, calls);
    // Leaves a timer registered on purpose, so the destructor has a live one to stop.
    service.AddTimer(1, 2, &sink);
  }
  const int calls = sink.calls;
  std::this_thread::sleep_for(1200ms);
  EXPECT_EQ(sink.calls, calls) << "nothing runs after the destructor";
}

}  // namespace
