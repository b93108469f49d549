#pragma once
// The VP6 filter's streams grouped by frame size: one codec instance codes every stream of a
// group. Larger sizes (larger in both dimensions) come first, the order of sizes where neither is
// larger is kept, and within a group the highest bit rate comes first.
#include <vector>

#include "media/encoders/IVP62Pyrel8E2.h"

namespace ryxds {

struct Vp6GroupEntry {
  LONG bitRate;  // kbit/s
  int stream;
};

struct Vp6Group {
  LONG width;
  LONG height;
  std::vector<Vp6GroupEntry> entries;
};

// Streams 0..count-1 with their sizes and bit rates.
std::vector<Vp6Group> GroupStreams(int count, const Vp6StreamSize* sizes, const LONG* bitRates);

}  // namespace ryxds
