// Fork-join regions: every task runs once whoever calls and however regions nest, tasks of one
// region really run at once, in runs of consecutive tasks, the workers sleep once the regions are
// over, and a region asks for no more threads than the load leaves free.
#include "media/framework/ParallelRegion.h"

#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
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

TEST(ParallelRegion, ConsecutiveTasksRunInOrderOnOneThreadEach) {
  // As OpenMP's static schedule: thread c of the team gets the c-th run of consecutive tasks, so
  // neighbouring slices share a core's caches; whoever runs a run runs all of it, in order.
  const int threads = ParallelWorkerLimit() + 1;
  for (int count : {2, threads, 2 * threads + 3, 200}) {
    const int runs = std::min(count, threads);
    std::vector<std::thread::id> ids(static_cast<std::size_t>(count));
    std::vector<int> order(static_cast<std::size_t>(count));
    std::atomic<int> clock{0};
    RunParallel(count, [&](int i) {
      ids[std::size_t(i)] = std::this_thread::get_id();
      order[std::size_t(i)] = clock++;
    });
    for (int c = 0; c < runs; ++c) {
      const int begin = int(long(c) * count / runs), end = int(long(c + 1) * count / runs);
      for (int i = begin + 1; i < end; ++i) {
        EXPECT_EQ(ids[std::size_t(i)], ids[std::size_t(begin)]) << count << " tasks, task " << i;
        EXPECT_GT(order[std::size_t(i)], order[std::size_t(i - 1)]) << count << " tasks, task " << i;
      }
    }
  }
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
