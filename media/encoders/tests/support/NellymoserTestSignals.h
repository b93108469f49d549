#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lvtest {

std::vector<int16_t> Tone(int samples, double frequency, double rate, double amplitude);
// White noise through a band-pass of roughly a tenth to a third of the sample rate.
std::vector<int16_t> BandLimitedNoise(int samples, unsigned seed);
// Our encoder followed by our decoder, frame by frame (whole frames only).
std::vector<int16_t> RoundTrip(const std::vector<int16_t>& pcm);
std::vector<uint8_t> EncodeAll(const std::vector<int16_t>& pcm);
std::vector<int16_t> DecodeAll(const std::vector<uint8_t>& packets);
// The signal-to-noise ratio of decoded[n + delay] against reference[n], skipping the first and
// last frames; the gain is not fitted.
double SnrDb(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded, int delay);
// The delay (0..maxDelay samples) at which decoded best matches reference.
int BestDelay(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded, int maxDelay = 1024);

void WriteRaw(const std::string& path, const std::vector<int16_t>& pcm);
std::vector<int16_t> ReadRaw(const std::string& path);

}  // namespace lvtest
