#include "media/framework/ParallelRegion.h"

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Region {
  Region(const std::function<void(int)>& t, int n) : task(&t), count(n) {}
  const std::function<void(int)>* task;
  int count;
  int next = 0;     // the first task nobody has taken
  int running = 0;  // taken by workers and not ended
  std::condition_variable ended;
};

class WorkerTeam {
 public:
  // Never destroyed: a region may still start while other statics are torn down at exit, and the
  // sleeping workers end with the process.
  static WorkerTeam& Shared() {
    static WorkerTeam* team = new WorkerTeam;
    return *team;
  }

  void Run(int count, const std::function<void(int)>& task) {
    Region region(task, count);
    std::unique_lock lock(mutex_);
    queue_.push_back(&region);
    const int helpers = count - 1;
    for (int i = 0; i < std::min(helpers, sleeping_); ++i) wake_.notify_one();
    const int missing = std::min(helpers - sleeping_, ParallelWorkerLimit() - static_cast<int>(workers_.size()));
    for (int i = 0; i < missing; ++i) workers_.emplace_back([this] { Work(); });
    while (region.next < count) {
      const int index = region.next++;
      lock.unlock();
      task(index);
      lock.lock();
    }
    const auto queued = std::find(queue_.begin(), queue_.end(), &region);
    if (queued != queue_.end()) queue_.erase(queued);
    region.ended.wait(lock, [&] { return region.running == 0; });
  }

 private:
  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      while (!queue_.empty() && queue_.front()->next >= queue_.front()->count) queue_.pop_front();
      if (queue_.empty()) {
        ++sleeping_;
        wake_.wait(lock);
        --sleeping_;
        continue;
      }
      Region& region = *queue_.front();
      const int index = region.next++;
      ++region.running;
      lock.unlock();
      (*region.task)(index);
      lock.lock();
      // The caller may free the region once it sees the count fall to 0, which it cannot before
      // this thread lets go of the lock.
      if (--region.running == 0) region.ended.notify_one();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Region*> queue_;
  std::vector<std::thread> workers_;
  int sleeping_ = 0;
};

}  // namespace

int ParallelWorkerLimit() {
  static const int limit = std::max(0, static_cast<int>(std::thread::hardware_concurrency()) - 1);
  return limit;
}

int DynamicThreadCount(int wanted, int processorThreads, double loadAverage) {
  const long idle = processorThreads - std::lround(std::max(0.0, loadAverage));
  return static_cast<int>(std::clamp<long>(idle, 1, std::max(1, wanted)));
}

int DynamicThreadCount(int wanted) {
  using Clock = std::chrono::steady_clock;
  static std::atomic<Clock::rep> nextRead{Clock::time_point::min().time_since_epoch().count()};
  static std::atomic<double> load{0};
  const Clock::rep now = Clock::now().time_since_epoch().count();
  if (now >= nextRead.load(std::memory_order_relaxed)) {
    nextRead.store(now + std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)).count(),
                   std::memory_order_relaxed);
    double averages[1];
    if (getloadavg(averages, 1) == 1) load.store(averages[0], std::memory_order_relaxed);
  }
  return DynamicThreadCount(wanted, ParallelWorkerLimit() + 1, load.load(std::memory_order_relaxed));
}

void RunParallel(int count, const std::function<void(int)>& task) {
  if (count <= 0) return;
  if (count == 1) {
    task(0);
    return;
  }
  WorkerTeam::Shared().Run(count, task);
}
