/*
 * Checks both ends of a row block in 64-bit arithmetic before the first byte moves, then copies it
 * one memcpy per row.
 */
#include "media/filters/PlaneCopy.h"

#include <algorithm>
#include <cstring>

namespace ryxds {

namespace {

bool Inside(const PlaneSpan& span, std::int64_t rowBytes, std::int64_t rows) {
  if (!span.base || span.offset < 0 || span.stride < 0) return false;
  // The last row needs rowBytes, not a whole stride: 3 rows of 10 at stride 16 end at 42.
  return span.offset + (rows - 1) * span.stride + rowBytes <= span.size;
}

}  // namespace

bool CopyRows(const PlaneSpan& from, const PlaneSpan& to, std::int64_t rowBytes, std::int64_t rows) {
  if (rowBytes <= 0 || rows <= 0) return true;
  if (!Inside(from, rowBytes, rows) || !Inside(to, rowBytes, rows)) return false;
  for (std::int64_t row = 0; row < rows; ++row)
    std::memcpy(to.base + to.offset + row * to.stride, from.base + from.offset + row * from.stride,
                static_cast<std::size_t>(rowBytes));
  return true;
}

}  // namespace ryxds
