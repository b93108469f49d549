#pragma once
// The AVC decoder configuration record (ISO/IEC 14496-15) sent ahead of the coded frames.

#include <cstdint>
#include <vector>

#include "media/encoders/ParameterSet.h"

namespace ryxds {

struct AvcDecoderConfiguration {
  std::uint8_t version = 1;
  std::uint8_t profile = 0;
  std::uint8_t profileCompatibility = 0;
  std::uint8_t level = 0;
  std::uint8_t nalLengthSizeMinusOne = 3;
  std::vector<ParameterSet> sequenceSets;
  std::vector<ParameterSet> pictureSets;
  std::vector<std::uint8_t> serialised;

  // Fills `serialised`: 7 + the sum of (2 + length) over the parameter sets, big-endian.
  void Serialise();
};

}  // namespace ryxds
