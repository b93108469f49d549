#pragma once
// CPU time, user and system, and the machine's load, for the benchmarks' figures.
#include <cstdio>
#include <sys/resource.h>

namespace lvbench {

// RUSAGE_SELF: this process so far; RUSAGE_CHILDREN: the children it has waited for;
// RUSAGE_THREAD: the calling thread.
inline double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The one-minute load average, reported beside every figure: a ratio means little on a busy machine.
inline double LoadAverage() {
  double load = 0;
  if (FILE* file = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(file, "%lf", &load) != 1) load = 0;
    std::fclose(file);
  }
  return load;
}

} // namespace lvbench
