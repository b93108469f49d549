#pragma once
// Whole 25 Mbit/s DV frames for tests: the DIF block layout (DIF sequences of 150 blocks of 80
// bytes; 12 sequences at 625/50, 10 at 525/60) with 16-bit stereo audio shuffled into the audio
// blocks and an AAUX source pack naming its rate and sample count. The video blocks carry no
// picture: each is filled with one byte.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win32/Types.h"

namespace lvtest {

constexpr std::size_t kDifBlockSize = 80;
constexpr std::size_t kDifBlocksPerSequence = 150;

constexpr std::size_t DvFrameSize(bool pal) { return (pal ? 12 : 10) * kDifBlocksPerSequence * kDifBlockSize; }
// A 625/50 frame's time, and the most stereo samples its audio blocks hold.
constexpr REFERENCE_TIME kDvPalFrameTime = 400000;
constexpr int kDvPalMostSamples = 1944;

struct DvFrameAudio {
  DWORD rate = 0;
  bool pal = true;
  std::vector<int16_t> samples;  // interleaved left, right
};

// The fewest samples a frame holds at the rate (48000, 44100 or 32000); 0 for another rate. The
// AAUX pack carries a frame's count above it.
int DvMinimumSamples(DWORD rate, bool pal);

// The four bytes after the id of the AAUX source pack (the first in the lowest byte), as a DV
// format block's dwDVAAuxSrc holds them; and the rate such a pack names (0 for none).
DWORD DvSourcePack(DWORD rate, bool pal, int samples);
DWORD DvPackRate(DWORD pack);

// Writes one frame of DvFrameSize(pal) bytes; the audio's sample count lies between the minimum
// and what the audio blocks hold (1944 at 625/50, 1620 at 525/60). The video blocks are filled
// with `videoByte`.
void WriteDvFrame(const DvFrameAudio& audio, BYTE videoByte, BYTE* frame);

// The audio of a frame; false when the bytes are no DV frame (size, block ids, no source pack).
bool ReadDvFrame(const BYTE* frame, std::size_t size, DvFrameAudio& audio);

}  // namespace lvtest
