#pragma once
// CPU time, user and system, for the benchmarks' figures.
#include <sys/resource.h>

namespace lvbench {

// RUSAGE_SELF: this process so far; RUSAGE_CHILDREN: the children it has waited for.
inline double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace lvbench
