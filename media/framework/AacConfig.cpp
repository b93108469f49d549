/*
 * Packs object type, sampling-rate index and channel count into the bit fields of an AAC
 * AudioSpecificConfig, mapping the rate to its index by range first.
 */
#include "media/framework/AacConfig.h"

#include <cstring>

int AacSampleRateIndex(int rate) {
  // Lower bounds of the nominal-frequency ranges, index 0 (96 kHz) first.
  static constexpr int kLowerBounds[] = {92017, 75132, 55426, 46009, 37566, 27713,
                                         23004, 18783, 13856, 11502, 9391};
  int index = 0;
  for (int bound : kLowerBounds) {
    if (rate >= bound) return index;
    ++index;
  }
  return 11;
}

int MakeAacAudioSpecificConfig(std::uint8_t* buffer, int size, int objectType, int sampleRate, int channels,
                               bool explicitSbr, bool parametricStereo) {
  if (!buffer || size <= 0) return 0;
  // Zeroed before the other checks, so a rejected call also clears the buffer.
  std::memset(buffer, 0, static_cast<std::size_t>(size));
  if (size <= 4 || objectType < 0 || objectType >= 32 || sampleRate <= 0 || channels <= 0 || channels > 14)
    return 0;
  const int index = AacSampleRateIndex(sampleRate);
  const int configuration = parametricStereo ? 1 : (channels & 0x0F);
  // Three indices down is half the rate, such as 3 (48 kHz) to 6 (24 kHz). Rates below 13856 have
  // no such index and get the 2-byte form.
  if (explicitSbr && index + 3 <= 11) {
    // The core runs at half the rate; the sync extension 0x2B7 names SBR (type 5) at the full rate.
    const int coreIndex = index + 3;
    buffer[0] = static_cast<std::uint8_t>((objectType << 3) | (coreIndex >> 1));
    buffer[1] = static_cast<std::uint8_t>(((coreIndex << 7) | (configuration << 3)) & 0xFF);
    buffer[2] = 0x56;
    buffer[3] = 0xE5;
    buffer[4] = static_cast<std::uint8_t>(0x80 | (index << 3));
    return 5;
  }
  // Object type 2 at 44100 Hz (index 4) with 2 channels gives 0x12 0x10.
  buffer[0] = static_cast<std::uint8_t>((objectType << 3) | (index >> 1));
  buffer[1] = static_cast<std::uint8_t>(((index << 7) | (configuration << 3)) & 0xFF);
  return 2;
}
