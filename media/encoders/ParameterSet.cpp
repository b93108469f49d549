/*
 * Scans the bytes once, closing the current unit at each start code and at the end, and copies the
 * units it keeps, so the results do not depend on the caller's buffer.
 */
#include "ParameterSet.h"

namespace ryxds {

namespace {

bool StartCodeAt(const std::uint8_t* bytes, int length, int i) {
  return i + 4 <= length && bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 0 && bytes[i + 3] == 1;
}

}  // namespace

int SplitParameterSets(const std::uint8_t* bytes, int length, std::vector<ParameterSet>* sequenceSets,
                       std::vector<ParameterSet>* pictureSets) {
  if (!bytes || length < 4) return -255;
  int start = -1;  // first byte of the current unit
  const auto take = [&](int end) {
    // Drops bytes before the first start code and empty units.
    if (start < 0 || end <= start) return;
    ParameterSet set;
    set.bytes.assign(bytes + start, bytes + end);
    set.length = static_cast<std::uint16_t>(set.bytes.size());
    const int type = bytes[start] & 0x1F;
    if (type == 7) sequenceSets->push_back(std::move(set));
    if (type == 8) pictureSets->push_back(std::move(set));
  };
  for (int i = 0; i < length; ++i) {
    if (!StartCodeAt(bytes, length, i)) continue;
    take(i);
    start = i + 4;
    // The loop adds one more: a code at 0 resumes at 4.
    i += 3;
  }
  take(length);
  return 0;
}

}  // namespace ryxds
