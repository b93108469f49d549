#pragma once
// Fork-join regions on one process-wide team of worker threads that sleep between regions: no
// thread spins, so a core is free as soon as a region ends. RunParallel(count, task) runs task(0)
// .. task(count - 1), each once, and returns when all have ended. The tasks are cut into one run of
// consecutive tasks per thread; run c goes to the same team thread every time (the caller runs
// run 0), so a slice's data stays on one core from region to region. The caller takes every run
// no worker has taken, so a region never waits for a busy worker: regions may run from many
// threads at once or inside each other's tasks. Tasks must not throw.
#include <functional>

void RunParallel(int count, const std::function<void(int)>& task);

// For the calling thread's regions, as OpenMP's dynamic adjustment: on, a region takes the
// threads the load leaves free (DynamicThreadCount); off (the default), one thread per task up to
// the team's size.
void SetParallelDynamic(bool dynamic);
bool ParallelDynamic();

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
