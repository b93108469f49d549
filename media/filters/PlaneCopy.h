#pragma once
// Copying a block of rows between two sample buffers, refused when either end would leave its
// buffer.
#include <cstdint>

#include "platform/dshow/Types.h"

namespace ryxds {

struct PlaneSpan {
  BYTE* base;          // the sample buffer
  std::int64_t size;   // its length
  std::int64_t offset; // of the block's first byte
  std::int64_t stride;
};

// `rows` rows of `rowBytes` bytes; false, and nothing copied, when a row lies outside a buffer.
bool CopyRows(const PlaneSpan& from, const PlaneSpan& to, std::int64_t rowBytes, std::int64_t rows);

}  // namespace ryxds
