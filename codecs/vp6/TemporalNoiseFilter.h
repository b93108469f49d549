#pragma once
// The temporal noise filter state of a stream context: the seven-value history of every byte of
// the 4:2:0 source buffer, the reciprocal table and the frame counter.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/vp6/TemporalDenoise.h"

namespace vp6 {

class TemporalNoiseFilter {
 public:
  // Selects the filter members, frees any previous state and allocates it for `size` bytes;
  // false when an allocation fails (the filter is then empty).
  bool Create(std::size_t size);
  void Destroy();
  bool Created() const { return history_ != nullptr; }
  std::size_t Size() const { return size_; }

  // The next run treats its picture as the first.
  void ResetHistory() { frameCounter_ = 0; }
  unsigned FrameCounter() const { return frameCounter_; }

  // Filters `size` bytes (at most the created size) in place with `strength`. A picture with a
  // negative luma stride runs on the calling thread; otherwise the buffer is cut into equal chunks
  // (multiples of 8 bytes, the last one reaching the end), one per worker thread, and the
  // partitions setting gives the thread count (at least one).
  void Run(std::uint8_t* buffer, std::size_t size, int strength, int partitions, bool negativeStride);

 private:
  void FilterChunk(std::uint8_t* buffer, std::size_t first, std::size_t size, int strength) const;

  std::vector<std::uint8_t> historyStore_;
  std::uint8_t* history_ = nullptr;  // 32-byte aligned within the store
  std::vector<std::int32_t> reciprocals_;
  std::size_t size_ = 0;
  unsigned frameCounter_ = 0;
};

}  // namespace vp6
