/*
 * Keeps the noise filter's state between pictures and runs the selected routine in place over a
 * buffer. Create must succeed before Run has any effect. Chunks share the counter and the
 * reciprocal table but touch separate bytes and history groups, which lets them run in parallel.
 */
#include "codecs/vp6/TemporalNoiseFilter.h"

#include <algorithm>
#include <new>

#include "codecs/vp6/RoutineDispatch.h"
#include "media/framework/ParallelRegion.h"

namespace vp6 {

bool TemporalNoiseFilter::Create(std::size_t size) {
  SelectDenoiseRoutines();
  Destroy();
  try {
    // The 32 spare bytes leave room to move the start up to alignment: an address with remainder 8
    // advances by 24.
    historyStore_.assign(kDenoiseHistory * size + 32, 0);
    reciprocals_.assign(kDenoiseReciprocals, 0);
  } catch (const std::bad_alloc&) {
    Destroy();
    return false;
  }
  const auto address = reinterpret_cast<std::uintptr_t>(historyStore_.data());
  history_ = historyStore_.data() + ((32 - address % 32) % 32);
  auto& table = *reinterpret_cast<std::int32_t(*)[kDenoiseReciprocals]>(reciprocals_.data());
  FillDenoiseReciprocals(table);
  size_ = size;
  frameCounter_ = 0;
  return true;
}

void TemporalNoiseFilter::Destroy() {
  // Swapping with an empty vector gives the memory back, which clear() would not promise.
  std::vector<std::uint8_t>().swap(historyStore_);
  std::vector<std::int32_t>().swap(reciprocals_);
  history_ = nullptr;
  size_ = 0;
}

void TemporalNoiseFilter::FilterChunk(std::uint8_t* buffer, std::size_t first, std::size_t size,
                                      int strength) const {
  const DenoiseView view{history_ + first * kDenoiseHistory, reciprocals_.data(), frameCounter_};
  DenoiseRoutines().TemporalDenoiseRows(view, buffer + first, buffer + first, size, strength);
}

void TemporalNoiseFilter::Run(std::uint8_t* buffer, std::size_t size, int strength, int partitions,
                              bool negativeStride) {
  if (!Created()) return;
  size = std::min(size, size_);
  if (negativeStride) {
    FilterChunk(buffer, 0, size, strength);
  } else {
    const int threads = std::max(1, partitions);
    // For 1000 bytes and 3 threads the chunk is 1000 / 24 * 8 = 328, and the last thread takes
    // 344.
    const std::size_t chunk = size / (static_cast<std::size_t>(threads) * 8) * 8;
    RunParallel(threads, [&](int t) {
      const std::size_t first = chunk * static_cast<std::size_t>(t);
      const std::size_t length = t == threads - 1 ? size - first : chunk;
      FilterChunk(buffer, first, length, strength);
    });
  }
  // Counted once per run, not per chunk, because the counter selects the history slot for the
  // whole picture.
  ++frameCounter_;
}

}  // namespace vp6
