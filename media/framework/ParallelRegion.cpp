#include "media/framework/ParallelRegion.h"

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

thread_local bool t_dynamic = false;

struct Worker;

// A region cut into `chunks` runs of consecutive tasks, chunk c for the team's thread c (the
// caller is thread 0), as OpenMP's static schedule cuts a loop: the same slice lands on the same
// thread from one region to the next, and its data stays in that core's caches.
struct Region {
  Region(const std::function<void(int)>& t, int n, int c)
      : task(&t), count(n), chunks(c), claimed(new std::atomic<bool>[c]), handedTo(new Worker*[c]()) {
    for (int i = 0; i < c; ++i) claimed[i].store(false, std::memory_order_relaxed);
  }
  const std::function<void(int)>* task;
  int count;
  int chunks;
  std::unique_ptr<std::atomic<bool>[]> claimed;
  std::unique_ptr<Worker*[]> handedTo;  // written by the caller only
  std::mutex mutex;
  std::condition_variable ended;
  int running = 0;  // chunks taken by workers and not ended

  bool Claim(int chunk) { return !claimed[chunk].exchange(true, std::memory_order_acq_rel); }
  void RunChunk(int chunk) const {
    const int end = static_cast<int>(static_cast<long>(chunk + 1) * count / chunks);
    for (int i = static_cast<int>(static_cast<long>(chunk) * count / chunks); i < end; ++i) (*task)(i);
  }
};

// One sleeping thread of the team, woken on its own for the chunk it is handed.
struct Worker {
  std::mutex mutex;
  std::condition_variable wake;
  Region* region = nullptr;  // handed, not yet taken
  int chunk = 0;
  bool busy = false;  // between its hand-off and the end of its chunk
  std::thread thread;

  void Work() {
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return region != nullptr; });
      Region& handed = *region;
      const int c = chunk;
      region = nullptr;
      lock.unlock();
      // The caller runs every chunk no worker has taken in time.
      if (handed.Claim(c)) handed.RunChunk(c);
      {
        // The caller may free the region once the count falls to 0, which it cannot see before
        // this thread lets go of the region's lock.
        std::lock_guard done(handed.mutex);
        if (--handed.running == 0) handed.ended.notify_one();
      }
      lock.lock();
      busy = false;
    }
  }
};

class WorkerTeam {
 public:
  // Never destroyed: a region may still start while other statics are torn down at exit, and the
  // sleeping workers end with the process.
  static WorkerTeam& Shared() {
    static WorkerTeam* team = new WorkerTeam;
    return *team;
  }

  void Run(int count, const std::function<void(int)>& task, int threads) {
    Region region(task, count, std::clamp(threads, 1, count));
    for (int c = 1; c < region.chunks; ++c) Hand(c - 1, region, c);
    for (int c = 0; c < region.chunks; ++c)
      if (region.Claim(c)) {
        TakeBack(region, c);
        region.RunChunk(c);
      }
    std::unique_lock lock(region.mutex);
    region.ended.wait(lock, [&] { return region.running == 0; });
  }

 private:
  // Hands chunk c to team thread `slot`, or when that one is busy elsewhere (another region runs
  // at the same time) to the next idle one; with none idle the caller runs the chunk itself.
  void Hand(int slot, Region& region, int c) {
    const int limit = ParallelWorkerLimit();
    for (int k = 0; k < limit; ++k) {
      Worker& worker = Slot((slot + k) % limit);
      std::unique_lock lock(worker.mutex);
      if (worker.busy) continue;
      worker.busy = true;
      worker.region = &region;
      worker.chunk = c;
      {
        std::lock_guard counting(region.mutex);
        ++region.running;
      }
      region.handedTo[c] = &worker;
      lock.unlock();
      worker.wake.notify_one();
      return;
    }
  }

  // A chunk the caller runs itself: a worker that has not woken yet is not waited for.
  static void TakeBack(Region& region, int c) {
    Worker* worker = region.handedTo[c];
    if (worker == nullptr) return;
    std::lock_guard lock(worker->mutex);
    if (worker->region != &region || worker->chunk != c) return;
    worker->region = nullptr;
    worker->busy = false;
    std::lock_guard counting(region.mutex);
    --region.running;
  }

  Worker& Slot(int slot) {
    std::lock_guard lock(mutex_);
    while (static_cast<int>(workers_.size()) <= slot) {
      workers_.push_back(std::make_unique<Worker>());
      Worker* worker = workers_.back().get();
      worker->thread = std::thread([worker] { worker->Work(); });
    }
    return *workers_[static_cast<std::size_t>(slot)];
  }

  std::mutex mutex_;
  std::vector<std::unique_ptr<Worker>> workers_;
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

void SetParallelDynamic(bool dynamic) { t_dynamic = dynamic; }

bool ParallelDynamic() { return t_dynamic; }

void RunParallel(int count, const std::function<void(int)>& task) {
  if (count <= 0) return;
  const int threads = t_dynamic ? DynamicThreadCount(count) : std::min(count, ParallelWorkerLimit() + 1);
  if (threads <= 1) {
    for (int i = 0; i < count; ++i) task(i);
    return;
  }
  WorkerTeam::Shared().Run(count, task, threads);
}
