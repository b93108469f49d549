/*
 * Flattens the profile fields and parameter sets of an AvcDecoderConfiguration into one byte
 * string, rebuilt from scratch on each call.
 */
#include "AvcDecoderConfiguration.h"

#include <algorithm>

namespace ryxds {

namespace {

void AppendSets(std::vector<std::uint8_t>& out, const std::vector<ParameterSet>& sets) {
  for (const ParameterSet& set : sets) {
    // The length is capped at the bytes actually held, so the two-byte prefix, high byte first,
    // matches what follows it.
    const std::size_t length = std::min<std::size_t>(set.length, set.bytes.size());
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(length));
    out.insert(out.end(), set.bytes.begin(), set.bytes.begin() + static_cast<std::ptrdiff_t>(length));
  }
}

}  // namespace

void AvcDecoderConfiguration::Serialise() {
  serialised.clear();
  serialised.push_back(version);
  serialised.push_back(profile);
  serialised.push_back(profileCompatibility);
  serialised.push_back(level);
  // The unused high bits are written as ones: 3 gives 0xFF here, and a single sequence set gives
  // 0xE1 on the next line.
  serialised.push_back(static_cast<std::uint8_t>(0xFC | (nalLengthSizeMinusOne & 3)));
  serialised.push_back(static_cast<std::uint8_t>(0xE0 | (sequenceSets.size() & 0x1F)));
  AppendSets(serialised, sequenceSets);
  serialised.push_back(static_cast<std::uint8_t>(pictureSets.size()));
  AppendSets(serialised, pictureSets);
}

}  // namespace ryxds
