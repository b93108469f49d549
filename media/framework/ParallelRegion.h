#pragma once
// Fork-join regions on one process-wide team of worker threads that sleep between regions: no
// thread spins, so a core is free as soon as a region ends. RunParallel(count, task) runs task(0)
// .. task(count - 1), each once, on the calling thread and on idle workers, and returns when all
// have ended. The caller takes every task no worker has taken, so a region never waits for a
// worker: it runs on as many threads as are free, up to `count`, and regions may run from many
// threads at once or inside each other's tasks. Tasks must not throw.
#include <functional>

void RunParallel(int count, const std::function<void(int)>& task);

// The workers the team may start: one fewer than the processor's threads.
int ParallelWorkerLimit();

// The threads a region that could use `wanted` should take, adjusted to the load: the processor
// threads the load average leaves free (rounded), at least 1 and at most `wanted`. On a busy
// machine a region split over threads that must wait for a core costs more than on one thread,
// in hand-offs and in caches filled again on every core.
int DynamicThreadCount(int wanted, int processorThreads, double loadAverage);
// The same for this machine: its processor threads and its one-minute load average, read at most
// once a second.
int DynamicThreadCount(int wanted);
