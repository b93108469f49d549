/*
 * Reads a frame's rate, bit rate, sample count and length from its first bytes by table lookup, so
 * a caller can step from frame to frame. A refused header leaves the result untouched.
 */
#include "platform/vendor/mp3senc/Mp3FrameHeader.h"

namespace {

constexpr int kMpeg1Rates[3] = {44100, 48000, 32000};
constexpr int kMpeg1BitRates[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr int kMpeg2BitRates[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};

}  // namespace

bool ParseMp3FrameHeader(const std::uint8_t* data, std::size_t size, Mp3FrameHeader* header) {
  if (!data || size < 4 || data[0] != 0xFF || (data[1] & 0xE0) != 0xE0) return false;
  const int version = (data[1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5, 1 reserved
  const int layer = (data[1] >> 1) & 3;    // 1 is Layer III
  const int bitRateIndex = data[2] >> 4, rateIndex = (data[2] >> 2) & 3, padding = (data[2] >> 1) & 1;
  if (version == 1 || layer != 1 || bitRateIndex == 0 || bitRateIndex == 15 || rateIndex == 3) return false;
  const bool mpeg1 = version == 3;
  const int divisor = version == 3 ? 1 : version == 2 ? 2 : 4;
  header->rate = kMpeg1Rates[rateIndex] / divisor;
  header->bitRate = (mpeg1 ? kMpeg1BitRates : kMpeg2BitRates)[bitRateIndex] * 1000;
  header->samples = mpeg1 ? 1152 : 576;
  // The factor is samples / 8, and the division drops the fraction: 144 * 128000 / 44100 gives 417
  // bytes, or 418 with the padding bit set.
  header->length = (mpeg1 ? 144 : 72) * header->bitRate / header->rate + padding;
  return true;
}
