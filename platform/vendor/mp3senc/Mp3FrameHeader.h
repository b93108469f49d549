#pragma once
// The four-byte header of an MPEG-1, MPEG-2 or MPEG-2.5 Layer III frame, and the frame's length.
#include <cstddef>
#include <cstdint>

struct Mp3FrameHeader {
  int rate;     // Hz
  int bitRate;  // bit/s
  int samples;  // per channel: 1152 for MPEG-1, 576 otherwise
  int length;   // bytes of the whole frame, header included
};

// False unless data holds at least 4 bytes of a Layer III header with a usable rate and bit rate
// (no free format).
bool ParseMp3FrameHeader(const std::uint8_t* data, std::size_t size, Mp3FrameHeader* header);
