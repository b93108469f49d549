#pragma once
// What a server-side recording (DVR) command asks for.
#include <cstdint>

namespace publish {

struct DVRSettings {
  bool enabled = false;
  bool startNow = false;
  bool stopNow = false;
  int64_t startTime = 0;  // seconds since 1970-01-01 UTC, when not startNow
  int64_t stopTime = 0;   // the same, when not stopNow
  uint32_t begOffset = 0;
  uint32_t endOffset = 0;
  int32_t maxLen = 0;
  bool append = false;
};

}  // namespace publish
