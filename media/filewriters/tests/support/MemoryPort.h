#pragma once
// A port in memory for tests of the F4V layers: it notes every write it gets and can refuse them.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "media/filewriters/CFilePort.h"

namespace lvtest {

class MemoryPort final : public Tolquin::CPort {
 public:
  int32_t SetSize(uint64_t size) override {
    image.resize(size);
    return 0;
  }
  uint64_t GetSize() override { return image.size(); }
  int32_t Close() override { return 0; }
  int32_t ReadAt(uint64_t, uint32_t, void*) override { return Tolquin::kPortReadFailed; }
  int32_t WriteAt(uint64_t offset, uint32_t count, const void* buffer) override {
    writes.emplace_back(offset, count);
    if (refuse) return Tolquin::kPortWriteFailed;
    if (image.size() < offset + count) image.resize(offset + count);
    std::copy_n(static_cast<const uint8_t*>(buffer), count, image.begin() + long(offset));
    return 0;
  }
  int32_t Open(const char16_t*) override { return 0; }

  std::vector<uint8_t> image;
  std::vector<std::pair<uint64_t, uint32_t>> writes;
  bool refuse = false;
};

}  // namespace lvtest
