/*
 * Keeps one process-wide counter for each step, indexed by the enum's value.
 */
#include "media/framework/PictureWork.h"

#include <atomic>
#include <cstddef>

namespace ryxds {

namespace {
std::atomic<std::int64_t> g_counts[static_cast<std::size_t>(PictureWork::kCount)];
}  // namespace

void CountPictureWork(PictureWork work) {
  // Relaxed order is enough because the count guards no other data; kCount only sizes the array
  // and is not a valid argument.
  g_counts[static_cast<std::size_t>(work)].fetch_add(1, std::memory_order_relaxed);
}

std::int64_t PictureWorkCount(PictureWork work) {
  return g_counts[static_cast<std::size_t>(work)].load(std::memory_order_relaxed);
}

}  // namespace ryxds
