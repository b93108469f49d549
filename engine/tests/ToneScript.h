/*
 * Builds a sine wave as timed blocks of interleaved 16-bit samples, kept whole in memory for a
 * scripted source to play.
 */
#pragma once
// A 440 Hz tone as a test source's script of 16-bit PCM blocks, every channel alike.
#include <cmath>
#include <vector>

#include "media/framework/testsupport/TestSource.h"

namespace lvtest {

inline std::vector<ScriptedSample> ToneScript(int rate, int channels, int blocks, int blockSamples) {
  constexpr REFERENCE_TIME kSecondUnits = 10000000;
  std::vector<ScriptedSample> script;
  for (int block = 0; block < blocks; ++block) {
    // Counting samples from the start of the script keeps the sine's phase unbroken across blocks.
    const int first = block * blockSamples;
    std::vector<BYTE> bytes(size_t(blockSamples * channels * 2));
    for (int n = 0; n < blockSamples; ++n) {
      const auto value = int16_t(8000 * std::sin(2 * M_PI * 440 * (first + n) / rate));
      for (int c = 0; c < channels; ++c) {
        // Low byte first, as 16-bit PCM is laid out.
        bytes[size_t((n * channels + c) * 2)] = uint8_t(value);
        bytes[size_t((n * channels + c) * 2 + 1)] = uint8_t(value >> 8);
      }
    }
    // Times come from the sample count, so rounding never adds up: at 44100 Hz, blocks of 441
    // samples start at 0, 100000, 200000.
    script.push_back({bytes, REFERENCE_TIME(first) * kSecondUnits / rate,
                      REFERENCE_TIME(first + blockSamples) * kSecondUnits / rate, true, false});
  }
  return script;
}

}  // namespace lvtest
