#pragma once
// The picture class of a buffer of NAL units, each led by a 4-byte big-endian length, read from
// the first slice's header: what the composition times need to know of a coded frame.
#include <cstddef>
#include <cstdint>

namespace ryxds {

enum class H264SliceClass {
  kIdr = 0,
  kReference = 1,      // a P, SP, I or SI slice of a picture that is not IDR
  kBidirectional = 2,  // B slice
  kUnknown = 3,        // too short or malformed
};

H264SliceClass ClassifySlices(const std::uint8_t* data, std::size_t length);

}  // namespace ryxds
