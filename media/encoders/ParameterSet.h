#pragma once
// One sequence or picture parameter set: a NAL unit without its start code.

#include <cstdint>
#include <vector>

namespace ryxds {

struct ParameterSet {
  std::uint16_t length = 0;
  std::vector<std::uint8_t> bytes;
};

// Splits Annex B bytes at the 4-byte start code 00 00 00 01 only; units of type 7 go to
// sequenceSets, type 8 to pictureSets, others are skipped. -255 for fewer than 4 bytes, else 0.
int SplitParameterSets(const std::uint8_t* bytes, int length, std::vector<ParameterSet>* sequenceSets,
                       std::vector<ParameterSet>* pictureSets);

}  // namespace ryxds
