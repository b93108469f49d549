/*
 * Allocates, clears and frees the planes of a caller's frame record and turns the outcome,
 * including a failed allocation, into result codes.
 */
#include "codecs/vp6/FrameRecord.h"

#include <cstring>
#include <new>

namespace vp6 {

int AllocateFrameRecord(BorderedFrame* record, int width, int height, int border) {
  if (!record) return -2;
  FreeFrameRecord(record);
  try {
    record->Allocate(width, height, border);
  } catch (const std::bad_alloc&) {
    // Leaves an empty record behind instead of a partly allocated one.
    FreeFrameRecord(record);
    return -1;
  }
  return 0;
}

int ClearFrameRecord(BorderedFrame* record) {
  if (!record) return -1;
  for (int p = 0; p < 3; ++p)
    std::memset(record->At(p, 0, 0), p == 0 ? 0 : 128,
                static_cast<std::size_t>(record->stride[p]) * record->PlaneHeight(p));
  return 0;
}

int FreeFrameRecord(BorderedFrame* record) {
  if (!record) return -1;
  *record = BorderedFrame{};
  return 0;
}

}  // namespace vp6
