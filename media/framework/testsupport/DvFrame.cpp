/*
 * Builds and reads DV frames that carry two-channel 16-bit audio, for use in tests. WriteDvFrame
 * lays out the blocks of each DIF sequence, stamps their ids and source packs, then scatters the
 * samples over the audio blocks; ReadDvFrame checks the frame, finds a source pack and gathers the
 * samples again. Both go through BlockInSequence and SampleOffset, so a change to the layout there
 * affects writing and reading alike. The rate table links a sample rate to its code and to the
 * smallest sample count of a frame.
 */
#include "media/framework/testsupport/DvFrame.h"

#include <cstring>

namespace lvtest {

namespace {

// Section types of the DIF block id.
enum Section : BYTE { kHeader = 0, kSubcode = 1, kVaux = 2, kAudio = 3, kVideo = 4 };

constexpr BYTE kSourcePack = 0x50;
constexpr BYTE kVauxSourcePack = 0x60;
// A 3-byte id and nine packs of 5 bytes come before it: 3 + 45 = 48.
constexpr std::size_t kVauxSourceAt = 48;  // the tenth pack of the third VAUX block
constexpr std::size_t kAudioBlocks = 9;
constexpr std::size_t kFirstAudioBlock = 6;  // after the header, two subcode and three VAUX blocks
constexpr std::size_t kAudioBlockStride = 16;  // each audio block is followed by 15 video blocks
constexpr std::size_t kAudioDataStart = 8;   // after the id and the AAUX pack

struct RateCode {
  DWORD rate;
  BYTE code;
  // The smallest number of samples per channel in one frame; the source pack stores just the
  // excess over it.
  int pal, ntsc;
};
constexpr RateCode kRates[] = {{48000, 0, 1896, 1580}, {44100, 1, 1742, 1452}, {32000, 2, 1264, 1053}};

std::size_t Sequences(bool pal) { return pal ? 12 : 10; }

// Where the block of that section and number lies in a DIF sequence.
std::size_t BlockInSequence(Section section, std::size_t number) {
  switch (section) {
    case kHeader:
      return 0;
    case kSubcode:
      return 1 + number;
    case kVaux:
      return 3 + number;
    case kAudio:
      return kFirstAudioBlock + number * kAudioBlockStride;
    case kVideo:
      // Steps over the audio block in front of every 15 video blocks: number 14 lies at 21, number
      // 15 at 23, because 22 is audio block 1. The last one, 134, lies at 149.
      return kFirstAudioBlock + 1 + number + number / 15;
  }
  return 0;
}

// The byte offset in the frame of sample n of a channel: the channels take half the sequences
// each, and consecutive samples are spread over sequences and blocks.
std::size_t SampleOffset(bool pal, int channel, std::size_t n) {
  // For PAL, half is 6. Sample 0 of channel 0 goes to sequence 0, audio block 0; sample 1 to
  // sequence 2, block 3; sample 2 to sequence 4, block 6; sample 3 to sequence 1, block 0. After
  // 54 samples the pattern starts over, 2 bytes further into each block. Channel 1 uses the same
  // pattern 6 sequences later.
  const std::size_t half = Sequences(pal) / 2;
  const std::size_t sequence = (n / 3 + 2 * (n % 3)) % half + std::size_t(channel) * half;
  const std::size_t block = 3 * (n % 3) + (n % (9 * half)) / (3 * half);
  const std::size_t byte = kAudioDataStart + 2 * (n / (9 * half));
  return (sequence * kDifBlocksPerSequence + BlockInSequence(kAudio, block)) * kDifBlockSize + byte;
}

void WriteId(BYTE* block, Section section, std::size_t sequence, std::size_t number) {
  // The section takes the top three bits, so an audio block starts with 0x7F; ReadDvFrame gets it
  // back with a shift by 5.
  block[0] = BYTE(section << 5 | 0x1F);
  block[1] = BYTE(sequence << 4 | 0x07);
  block[2] = BYTE(number);
}

const RateCode* FindRate(DWORD rate) {
  for (const RateCode& entry : kRates)
    if (entry.rate == rate) return &entry;
  return nullptr;
}

}  // namespace

// Returns 0 for a rate that is not in the table.
int DvMinimumSamples(DWORD rate, bool pal) {
  const RateCode* entry = FindRate(rate);
  return entry ? (pal ? entry->pal : entry->ntsc) : 0;
}

DWORD DvSourcePack(DWORD rate, bool pal, int samples) {
  const RateCode* entry = FindRate(rate);
  // Just six bits are kept, so the count has to lie between the minimum and 63 above it; otherwise
  // the pack states another length. 1920 samples at 48000 Hz PAL are stored as 1920 - 1896 = 24,
  // which makes the whole pack 0x00200018.
  const DWORD size = DWORD(samples - DvMinimumSamples(rate, pal)) & 0x3F;
  // An unknown rate gets code 7, which has no table entry, so DvPackRate turns it into 0 and
  // ReadDvFrame rejects the frame.
  return size | DWORD(pal ? 0x20 : 0x00) << 16 | DWORD(entry ? entry->code : 7) << 27;
}

DWORD DvPackRate(DWORD pack) {
  const BYTE code = BYTE(pack >> 27) & 0x07;
  for (const RateCode& entry : kRates)
    if (entry.code == code) return entry.rate;
  return 0;
}

// The caller's buffer must hold DvFrameSize(audio.pal) bytes. The samples alternate between the
// two channels, so the count per channel is half their number.
void WriteDvFrame(const DvFrameAudio& audio, BYTE videoByte, BYTE* frame) {
  const bool pal = audio.pal;
  const std::size_t count = audio.samples.size() / 2;
  // Bytes that nothing below writes stay 0xFF, including audio positions beyond the last sample.
  std::memset(frame, 0xFF, DvFrameSize(pal));
  const DWORD source = DvSourcePack(audio.rate, pal, int(count));
  // The pack value follows its type byte with the lowest byte first, the opposite of the samples.
  const BYTE pack[5] = {kSourcePack, BYTE(source), BYTE(source >> 8), BYTE(source >> 16), BYTE(source >> 24)};
  for (std::size_t sequence = 0; sequence < Sequences(pal); ++sequence) {
    BYTE* dif = frame + sequence * kDifBlocksPerSequence * kDifBlockSize;
    WriteId(dif, kHeader, sequence, 0);
    // The top bit marks a PAL frame; ReadDvFrame takes the system from here.
    dif[3] = pal ? 0x80 : 0x00;
    for (std::size_t n = 0; n < 2; ++n) WriteId(dif + BlockInSequence(kSubcode, n) * kDifBlockSize, kSubcode, sequence, n);
    for (std::size_t n = 0; n < 3; ++n) WriteId(dif + BlockInSequence(kVaux, n) * kDifBlockSize, kVaux, sequence, n);
    // The VAUX source pack, where readers look for the system: 50/60 and the standard type 0.
    BYTE* vaux = dif + BlockInSequence(kVaux, 2) * kDifBlockSize + kVauxSourceAt;
    vaux[0] = kVauxSourcePack;
    vaux[3] = pal ? 0x20 : 0x00;
    for (std::size_t n = 0; n < kAudioBlocks; ++n) {
      BYTE* block = dif + BlockInSequence(kAudio, n) * kDifBlockSize;
      WriteId(block, kAudio, sequence, n);
      std::memcpy(block + 3, pack, sizeof pack);
    }
    for (std::size_t n = 0; n < 135; ++n) {
      BYTE* block = dif + BlockInSequence(kVideo, n) * kDifBlockSize;
      WriteId(block, kVideo, sequence, n);
      std::memset(block + 3, videoByte, kDifBlockSize - 3);
    }
  }
  for (std::size_t n = 0; n < count; ++n)
    for (int channel = 0; channel < 2; ++channel) {
      const auto value = uint16_t(audio.samples[2 * n + std::size_t(channel)]);
      BYTE* at = frame + SampleOffset(pal, channel, n);
      at[0] = BYTE(value >> 8);  // most significant byte first
      at[1] = BYTE(value);
    }
}

// Returns false before touching audio, so the caller's data survives a rejected frame.
bool ReadDvFrame(const BYTE* frame, std::size_t size, DvFrameAudio& audio) {
  // The system is not known until byte 3 has been read, so the size is checked against the smaller
  // NTSC frame first and against the real one afterwards.
  if (size < DvFrameSize(false) || (frame[0] >> 5) != kHeader) return false;
  const bool pal = (frame[3] & 0x80) != 0;
  if (size < DvFrameSize(pal)) return false;
  const BYTE* pack = nullptr;
  // Stops at the first audio block with a source pack; later packs are not compared with it. A
  // block that lacks the audio id where one belongs rejects the frame.
  for (std::size_t sequence = 0; sequence < Sequences(pal) && !pack; ++sequence)
    for (std::size_t n = 0; n < kAudioBlocks && !pack; ++n) {
      const BYTE* block = frame + (sequence * kDifBlocksPerSequence + BlockInSequence(kAudio, n)) * kDifBlockSize;
      if ((block[0] >> 5) != kAudio) return false;
      if (block[3] == kSourcePack) pack = block + 3;
    }
  if (!pack) return false;
  const DWORD source = DWORD(pack[1]) | DWORD(pack[2]) << 8 | DWORD(pack[3]) << 16 | DWORD(pack[4]) << 24;
  const DWORD rate = DvPackRate(source);
  if (!rate) return false;
  // Reverses DvSourcePack: a stored 24 at 48000 Hz PAL gives 1896 + 24 = 1920 samples per channel.
  const std::size_t count = std::size_t(DvMinimumSamples(rate, pal) + int(source & 0x3F));
  audio.rate = rate;
  audio.pal = pal;
  audio.samples.resize(2 * count);
  for (std::size_t n = 0; n < count; ++n)
    for (int channel = 0; channel < 2; ++channel) {
      const BYTE* at = frame + SampleOffset(pal, channel, n);
      audio.samples[2 * n + std::size_t(channel)] = int16_t(uint16_t(at[0] << 8 | at[1]));
    }
  return true;
}

}  // namespace lvtest
