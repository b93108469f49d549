#pragma once
// The picture class of a buffer of NAL units, each led by a 4-byte big-endian length, read from
// the first slice's header: what the composition times need to know of a coded frame.
#include <cstddef>
#include <cstdint>

namespace ryxds {

enum class H264SliceClass {
  kIdr = 0,
  kPredicted = 1,     // P slice
  kBidirectional = 2, // B slice
  kUnknown = 3,       // too short, malformed, or another slice type
};

H264SliceClass ClassifySlices(const std::uint8_t* data, std::size_t length);

}  // namespace ryxds
