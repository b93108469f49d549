// Fork-join regions: every task runs once whoever calls and however regions nest, tasks of one
// region really run at once, the workers sleep once the regions are over, and a region asks for
// no more threads than the load leaves free.
#include "media/framework/ParallelRegion.h"

#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(ParallelRegion, EveryTaskRunsOnceFromManyCallersAndInsideTasks) {
  for (int count : {0, 1, 2, 3, 17, 200}) {
    std::vector<std::thread> callers;
    std::vector<std::vector<std::atomic<int>>> runs(4);
    for (auto& r : runs) r = std::vector<std::atomic<int>>(std::size_t(count) * 5);
    for (int c = 0; c < 4; ++c)
      callers.emplace_back([&, c] {
        RunParallel(count, [&](int i) {
          // Each task opens a region of its own, as a resize inside a coded frame would.
          RunParallel(5, [&](int j) { ++runs[c][std::size_t(i) * 5 + j]; });
        });
      });
    for (auto& caller : callers) caller.join();
    for (const auto& r : runs)
      for (const auto& n : r) ASSERT_EQ(n.load(), 1) << count << " tasks";
  }
}

TEST(ParallelRegion, TasksOfOneRegionRunAtOnce) {
  if (ParallelWorkerLimit() < 1) GTEST_SKIP() << "one processor thread: no worker to run beside the caller";
  // Each of the two tasks waits for the other to start: only two threads finish them.
  std::mutex mutex;
  std::condition_variable changed;
  int started = 0;
  bool met = true;
  RunParallel(2, [&](int) {
    std::unique_lock lock(mutex);
    ++started;
    changed.notify_all();
    // The bound only keeps a broken team from hanging the run.
    if (!changed.wait_for(lock, std::chrono::seconds(60), [&] { return started == 2; })) met = false;
  });
  EXPECT_TRUE(met);
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

TEST(ParallelRegion, TheDynamicThreadCountIsWhatTheLoadLeavesFree) {
  struct Case {
    int wanted, processors;
    double load;
    int threads;
  };
  for (const Case& c : {Case{8, 15, 0.0, 8}, Case{8, 15, 6.4, 8}, Case{8, 15, 9.4, 6}, Case{8, 15, 9.6, 5},
                        Case{8, 15, 14.6, 1}, Case{8, 15, 52.0, 1}, Case{8, 4, 1.0, 3}, Case{1, 15, 0.0, 1},
                        Case{0, 15, 0.0, 1}, Case{8, 15, -1.0, 8}})
    EXPECT_EQ(DynamicThreadCount(c.wanted, c.processors, c.load), c.threads)
        << c.wanted << " wanted, " << c.processors << " processor threads, load " << c.load;
}

TEST(ParallelRegion, WorkersSleepBetweenRegions) {
  // Wake every worker the team may start, many times over.
  std::atomic<long> sum{0};
  for (int r = 0; r < 200; ++r) RunParallel(ParallelWorkerLimit() + 1, [&](int i) { sum += i; });
  EXPECT_EQ(sum.load(), 200L * ParallelWorkerLimit() * (ParallelWorkerLimit() + 1) / 2);
  const double before = ProcessCpuSeconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // A worker spinning after its region would use up to half a second of processor time here.
  EXPECT_LT(ProcessCpuSeconds() - before, 0.02);
}

}  // namespace
