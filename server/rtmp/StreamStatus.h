#pragma once
// The onStatus entries a net stream sends (MRStream types).
#include <cstdint>

namespace RTMP {

enum StreamStatus : uint32_t {
    kPlayStart = 0, kPlayStop = 1, kPlayReset = 2, kPlayComplete = 6, kPublishStart = 8, kUnpublishSuccess = 10,
    kSeekNotify = 11,
    kPauseNotify = 14, kPlayFailed = 59, kPlayStreamNotFound = 60, kPublishBadName = 64, kSeekFailed = 65,
    kRecordFailed = 68, kPauseFailed = 69,
};

} // namespace RTMP
