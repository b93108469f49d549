#pragma once
// The three track slots of an F4V file, in the order their boxes and fragments are written.
#include <cstdint>

namespace Tolquin_New {

enum TrackKind : int { kVideoTrack = 0, kAudioTrack = 1, kDataTrack = 2 };
constexpr int kTrackKinds = 3;

constexpr uint32_t TrackId(TrackKind kind) { return uint32_t(kind) + 1; }

// Seconds since 1904-01-01 00:00 UTC, the epoch of the movie and track times.
uint32_t CurrentTime1904();

}  // namespace Tolquin_New
