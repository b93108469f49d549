// The Nellymoser codec's calls, packet layout, allocation and transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "media/encoders/NellymoserAllocation.h"
#include "media/encoders/NellymoserBitStream.h"
#include "media/encoders/NellymoserCodec.h"
#include "media/encoders/NellymoserFrame.h"
#include "media/encoders/NellymoserTables.h"
#include "media/encoders/NellymoserTransform.h"
#include "media/encoders/tests/support/NellymoserTestSignals.h"

namespace lvtest {
namespace {

using namespace nellymoser;

// Tests the codec layer by layer: the C-style calls and their errors, the bit stream, exponent
// coding, quantisation, bit allocation and the transforms, then whole round trips. A packet has 64
// bytes: a 6-bit index for the first band's exponent, 5-bit steps for the other bands, and two
// halves of detail bits. The allocation is worked out from the coded exponents, so tests that need
// a chosen header run CodeExponents and nciAllocateBits and write the indices themselves. Frames
// pass through an NCI_IO_BLOCK, which Block starts at position zero and the codec calls move on.
NCI_IO_BLOCK Block(int16_t* pcm, uint8_t* bits, uint16_t length) {
  NCI_IO_BLOCK io{};
  io.pPCMBuffer = pcm;
  io.pBitstreamBuffer = bits;
  io.wBitstreamBufferBytes = length;
  return io;
}

// Each row spoils an otherwise valid call. Rows with two errors fix the order of the checks: a
// missing bit buffer is reported before missing PCM, and a bad write index before a bad read bit.
TEST(NellymoserCodecTest, ArgumentChecksComeInOrderAndChangeNothing) {
  NCI_HANDLE encoder = nullptr, decoder = nullptr;
  ASSERT_EQ(nciEncoderCreate(&encoder), NCI_NO_ERROR);
  ASSERT_EQ(nciDecoderCreate(&decoder), NCI_NO_ERROR);
  int16_t pcm[256] = {};
  uint8_t bits[64] = {};
  struct Case {
    const char* what;
    bool encode;
    NCI_HANDLE handle;
    bool nullBlock;
    void (*change)(NCI_IO_BLOCK&);
    uint16_t expected;
  } cases[] = {
      {"encode without handle", true, nullptr, false, [](NCI_IO_BLOCK&) {}, NCI_ERR_BAD_HANDLE},
      {"encode on a decoder", true, decoder, false, [](NCI_IO_BLOCK&) {}, NCI_ERR_WRONG_KIND},
      {"decode on an encoder", false, encoder, false, [](NCI_IO_BLOCK&) {}, NCI_ERR_NOT_DECODER},
      {"no io block", true, encoder, true, [](NCI_IO_BLOCK&) {}, NCI_ERR_NULL_POINTER},
      {"no bit buffer before no PCM", true, encoder, false,
       [](NCI_IO_BLOCK& io) { io.pBitstreamBuffer = nullptr, io.pPCMBuffer = nullptr; }, NCI_ERR_NULL_BITSTREAM},
      {"no PCM", false, decoder, false, [](NCI_IO_BLOCK& io) { io.pPCMBuffer = nullptr; }, NCI_ERR_NULL_PCM},
      {"read index at the length", false, decoder, false, [](NCI_IO_BLOCK& io) { io.wReadByteIndex = 64; },
       NCI_ERR_READ_INDEX},
      {"read index checked by the encoder too", true, encoder, false,
       [](NCI_IO_BLOCK& io) { io.wReadByteIndex = 64; }, NCI_ERR_READ_INDEX},
      {"zero-length buffer", true, encoder, false, [](NCI_IO_BLOCK& io) { io.wBitstreamBufferBytes = 0; },
       NCI_ERR_READ_INDEX},
      {"write index at the length", true, encoder, false, [](NCI_IO_BLOCK& io) { io.wWriteByteIndex = 64; },
       NCI_ERR_WRITE_INDEX},
      {"index before bit", true, encoder, false,
       [](NCI_IO_BLOCK& io) { io.wWriteByteIndex = 64, io.bReadBitIndex = 8; }, NCI_ERR_WRITE_INDEX},
      {"read bit 8", false, decoder, false, [](NCI_IO_BLOCK& io) { io.bReadBitIndex = 8; }, NCI_ERR_READ_BIT},
      {"write bit 8", true, encoder, false, [](NCI_IO_BLOCK& io) { io.bWriteBitIndex = 8; }, NCI_ERR_WRITE_BIT},
  };
  for (const Case& c : cases) {
    NCI_IO_BLOCK io = Block(pcm, bits, sizeof(bits));
    c.change(io);
    // Copied after the row's change, so the comparisons below show what the failed call did and
    // not what the row did.
    const NCI_IO_BLOCK before = io;
    const uint16_t result = c.encode ? nciEncodeFrame(c.handle, c.nullBlock ? nullptr : &io)
                                     : nciDecodeFrame(c.handle, c.nullBlock ? nullptr : &io);
    EXPECT_EQ(result, c.expected) << c.what;
    EXPECT_EQ(io.wWriteByteIndex, before.wWriteByteIndex) << c.what;
    EXPECT_EQ(io.wReadByteIndex, before.wReadByteIndex) << c.what;
    // A successful decode sets this to 256, so zero shows that no frame was produced.
    EXPECT_EQ(io.wSamplesInPCMBuffer, 0) << c.what;
  }
  // Destroy takes the handle's address so that it can clear the caller's copy.
  EXPECT_EQ(nciEncoderDestroy(&encoder), NCI_NO_ERROR);
  EXPECT_EQ(encoder, nullptr);
  EXPECT_EQ(nciDecoderDestroy(&decoder), NCI_NO_ERROR);
}

TEST(NellymoserCodecTest, DestroyChecksTheKindAndLeavesAWrongHandleAlive) {
  NCI_HANDLE decoder = nullptr, empty = nullptr;
  ASSERT_EQ(nciDecoderCreate(&decoder), NCI_NO_ERROR);
  // The wrong kind must be neither freed nor cleared; the decode below proves that the decoder
  // still works.
  EXPECT_EQ(nciEncoderDestroy(&decoder), NCI_ERR_WRONG_KIND);
  ASSERT_NE(decoder, nullptr);
  int16_t pcm[256];
  uint8_t bits[64] = {};
  NCI_IO_BLOCK io = Block(pcm, bits, sizeof(bits));
  EXPECT_EQ(nciDecodeFrame(decoder, &io), NCI_NO_ERROR);
  EXPECT_EQ(io.wSamplesInPCMBuffer, 256);
  // An empty handle and a missing handle address give the same error.
  EXPECT_EQ(nciDecoderDestroy(&empty), NCI_ERR_NULL_POINTER);
  EXPECT_EQ(nciDecoderDestroy(nullptr), NCI_ERR_NULL_POINTER);
  EXPECT_EQ(nciDecoderDestroy(&decoder), NCI_NO_ERROR);
  EXPECT_EQ(decoder, nullptr);
}

TEST(NellymoserBitStreamTest, FieldsAreStoredLeastSignificantBitFirstAndWrap) {
  // Starts with ones so that leftovers would show. The first write into a byte must replace it,
  // otherwise byte 1 could not become 0xFD and byte 0 could not become 0x01.
  uint8_t buffer[2] = {0xFF, 0xFF};
  NellymoserBitStream writer(buffer, 2, 1, 0);
  writer.Write(0x5, 3);    // assigns byte 1: 00000101
  writer.Write(0x3F, 6);   // ORs bits 3..7 of byte 1, the last bit assigns byte 0 (wrapped)
  EXPECT_EQ(buffer[1], 0xFD);
  EXPECT_EQ(buffer[0], 0x01);
  // Nine bits from byte 1 of a two-byte buffer end one bit into byte 0.
  EXPECT_EQ(writer.ByteIndex(), 0);
  EXPECT_EQ(writer.BitIndex(), 1);
  NellymoserBitStream reader(buffer, 2, 1, 0);
  EXPECT_EQ(reader.Read(3), 0x5u);
  EXPECT_EQ(reader.Read(6), 0x3Fu);
}

// Encodes one frame into a buffer larger than a packet, so the end position shows its length.
struct EncodedFrame {
  std::vector<uint8_t> bits = std::vector<uint8_t>(80, 0);
  int lengthBits = 0;
};

// Encoders carry history from frame to frame, so the order of calls on one handle affects the
// result. The cast is needed because the block has a single non-const PCM pointer for both
// directions.
EncodedFrame EncodeOne(NCI_HANDLE encoder, const int16_t* pcm) {
  EncodedFrame frame;
  NCI_IO_BLOCK io = Block(const_cast<int16_t*>(pcm), frame.bits.data(), uint16_t(frame.bits.size()));
  EXPECT_EQ(nciEncodeFrame(encoder, &io), NCI_NO_ERROR);
  // A full packet ends at byte 64, bit 0, giving 512. In a 64-byte buffer the position would have
  // wrapped to 0.
  frame.lengthBits = io.wWriteByteIndex * 8 + io.bWriteBitIndex;
  return frame;
}

TEST(NellymoserEncoderTest, SilentFrameFillsThePacketAndDecodesToLowNoise) {
  NCI_HANDLE encoder = nullptr, decoder = nullptr;
  ASSERT_EQ(nciEncoderCreate(&encoder), NCI_NO_ERROR);
  ASSERT_EQ(nciDecoderCreate(&decoder), NCI_NO_ERROR);
  const int16_t silence[256] = {};
  const EncodedFrame frame = EncodeOne(encoder, silence);
  EXPECT_EQ(frame.lengthBits, 512);
  NellymoserBitStream header(const_cast<uint8_t*>(frame.bits.data()), 64, 0, 0);
  // Silence takes the lowest first exponent, 3134. The step of -3030 brings band 1 down to 104,
  // and each later band falls by one more.
  EXPECT_EQ(header.Read(6), 0u);
  EXPECT_EQ(kExponentDelta[header.Read(5)], -3030);
  for (int b = 2; b < kBands; ++b) EXPECT_EQ(kExponentDelta[header.Read(5)], -1) << "band " << b;

  int16_t out[256];
  NCI_IO_BLOCK io = Block(out, const_cast<uint8_t*>(frame.bits.data()), 64);
  ASSERT_EQ(nciDecodeFrame(decoder, &io), NCI_NO_ERROR);
  // Decodes the same packet again, as the read position has wrapped to the start of the 64 bytes.
  // Neighbouring frames overlap, so the second output is the one with a real predecessor.
  ASSERT_EQ(nciDecodeFrame(decoder, &io), NCI_NO_ERROR);
  int loudest = 0, nonzero = 0;
  for (int16_t s : out) loudest = std::max(loudest, std::abs(int(s))), nonzero += s != 0;
  // Silence does not come back as exact zeros: some noise is expected, below 64 in size.
  EXPECT_GT(nonzero, 0);
  EXPECT_LT(loudest, 64);
  nciEncoderDestroy(&encoder);
  nciDecoderDestroy(&decoder);
}

TEST(NellymoserEncoderTest, FirstFrameIsTransformedAgainstSilence) {
  NCI_HANDLE fresh = nullptr, warmed = nullptr;
  ASSERT_EQ(nciEncoderCreate(&fresh), NCI_NO_ERROR);
  ASSERT_EQ(nciEncoderCreate(&warmed), NCI_NO_ERROR);
  const std::vector<int16_t> tone = Tone(512, 1100, 8000, 8000);
  const int16_t silence[256] = {};
  // Gives this encoder a history of silence. A fresh one must code the tone to the same bits,
  // which shows that its history starts out as silence too.
  EncodeOne(warmed, silence);
  EXPECT_EQ(EncodeOne(fresh, tone.data()).bits, EncodeOne(warmed, tone.data()).bits);
  // The history then follows the input: the same frame again codes differently.
  EXPECT_NE(EncodeOne(fresh, tone.data() + 256).bits, EncodeOne(warmed, tone.data()).bits);
  nciEncoderDestroy(&fresh);
  nciEncoderDestroy(&warmed);
}

TEST(NellymoserEncoderTest, ExponentsTakeTheNearestEntryTiesToTheLower) {
  const struct {
    const char* what;
    // target0 is the wanted exponent of band 0. rise1 is the step wanted for band 1, measured from
    // what band 0 was coded as, not from target0.
    int32_t target0, rise1;
    int index0, index1;
  } cases[] = {
      {"beyond the initial table", 40000, 0, 63, 17},
      {"below the initial table", -500, 0, 0, 17},
      {"steep rise beyond the deltas", 3134, 20000, 0, 31},
      {"steep fall beyond the deltas", 31355, -20000, 63, 0},
      {"initial midpoint 3134/5342", 4238, 0, 0, 17},
      {"delta midpoint -1/337", 3134, 168, 0, 17},
      {"delta midpoint -3030/-2596", 3134, -2813, 0, 9},
  };
  for (const auto& c : cases) {
    int32_t target[kBands] = {}, coded[kBands];
    int indices[kBands];
    target[0] = c.target0;
    const int32_t first = kInitialExponent[c.index0];
    // Steps are taken from the coded exponent, so band 1 can make up for the error in band 0.
    // Adding the rise to the coded value puts the step exactly on a midpoint: (-1 + 337) / 2 = 168
    // must choose -1, and (-3030 - 2596) / 2 = -2813 must choose -3030.
    target[1] = first + c.rise1;
    CodeExponents(target, coded, indices);
    EXPECT_EQ(indices[0], c.index0) << c.what;
    EXPECT_EQ(indices[1], c.index1) << c.what;
    EXPECT_EQ(coded[1], first + kExponentDelta[c.index1]) << c.what;
  }
}

// An n-bit coefficient is an index into a rising group of 2^n entries. Values beyond either end
// take the end entry, and an eighth of a gap to either side of a midpoint must already decide the
// neighbour.
TEST(NellymoserEncoderTest, QuantisationTakesTheNearestEntryAndTheLowerAtAMidpoint) {
  int midpoints = 0;
  for (int n = 1; n <= 6; ++n) {
    const float* group = DequantisationGroup(n);
    const int size = 1 << n;
    EXPECT_EQ(QuantiseCoefficient(group[0] - 5.0f, n), 0) << n;
    EXPECT_EQ(QuantiseCoefficient(group[size - 1] + 5.0f, n), size - 1) << n;
    for (int i = 0; i + 1 < size; ++i) {
      EXPECT_EQ(QuantiseCoefficient(group[i], n), i) << n << " entry " << i;
      const float mid = (group[i] + group[i + 1]) / 2;
      const float gap = group[i + 1] - group[i];
      EXPECT_EQ(QuantiseCoefficient(mid - gap / 8, n), i) << n << " entry " << i;
      EXPECT_EQ(QuantiseCoefficient(mid + gap / 8, n), i + 1) << n << " entry " << i;
      // The float midpoint may itself be rounded towards one entry. The tie rule is tested just
      // where both computed distances are equal, and the count at the end makes sure that this
      // happened more than ten times.
      if (mid - group[i] == group[i + 1] - mid) {
        ++midpoints;
        EXPECT_EQ(QuantiseCoefficient(mid, n), i) << n << " midpoint " << i;
      }
    }
  }
  EXPECT_GT(midpoints, 10);
}

TEST(NellymoserAllocationTest, HandWorkedHeaders) {
  const struct {
    const char* what;
    int highBands;  // bands 0..highBands-1 at 20000, the rest at 0
    // The first coded coefficients get width bits each and the rest none. Both rows add up to the
    // 198-bit budget: 99 * 2 + 0 and 64 * 3 + 6.
    int width, coded, unused;
  } cases[] = {
      // 124 coefficients alike: counts step 124 / 248; 248 is nearer, trimmed to 99 of 2 bits.
      {"all bands alike", kBands, 2, 99, 0},
      // 64 coefficients alike: counts step 192 / 256; 192 is nearer and leaves 6 bits.
      {"bands 0..17 alike, the rest silent", 18, 3, 64, 6},
  };
  for (const auto& c : cases) {
    float exponent[kCodedCoefficients];
    // Allocation works on coefficients, not bands, so each band's exponent is repeated over its
    // range. kBandStart needs an entry after the last band to close that range.
    for (int b = 0; b < kBands; ++b)
      for (int k = kBandStart[b]; k < kBandStart[b + 1]; ++k) exponent[k] = b < c.highBands ? 20000.0f : 0.0f;
    int bits[kCodedCoefficients];
    EXPECT_EQ(nciAllocateBits(exponent, bits), c.unused) << c.what;
    for (int k = 0; k < kCodedCoefficients; ++k) EXPECT_EQ(bits[k], k < c.coded ? c.width : 0) << c.what << " " << k;
  }
}

TEST(NellymoserAllocationTest, SpendsTheBudgetWithinTheCap) {
  // The fixed seed gives the same 200 headers on every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    int32_t target[kBands], coded[kBands];
    int indices[kBands];
    for (int32_t& t : target) t = int32_t(random() % 30000);
    // The random targets go through the coder first, so the allocator sees exponents that a header
    // can really carry.
    CodeExponents(target, coded, indices);
    float exponent[kCodedCoefficients];
    for (int b = 0; b < kBands; ++b)
      for (int k = kBandStart[b]; k < kBandStart[b + 1]; ++k) exponent[k] = float(coded[b]);
    int bits[kCodedCoefficients];
    const int unused = nciAllocateBits(exponent, bits);
    int sum = 0;
    for (int k = 0; k < kCodedCoefficients; ++k) {
      ASSERT_GE(bits[k], 0);
      ASSERT_LE(bits[k], kBitCap);
      sum += bits[k];
    }
    ASSERT_GE(unused, 0);
    // Each bit of the budget is either given to a coefficient or reported as unused. The decoder
    // test relies on this to find where the unused bits lie.
    ASSERT_EQ(sum + unused, kDetailBudget);
  }
}

// A packet whose header leaves unused bits: bands 0..9 loud, the rest near silence.
std::vector<uint8_t> PacketWithUnusedBits(int* unused) {
  int32_t target[kBands];
  for (int b = 0; b < kBands; ++b) target[b] = b < 10 ? 20000 : 0;
  int32_t coded[kBands];
  int indices[kBands];
  CodeExponents(target, coded, indices);
  float exponent[kCodedCoefficients];
  for (int b = 0; b < kBands; ++b)
    for (int k = kBandStart[b]; k < kBandStart[b + 1]; ++k) exponent[k] = float(coded[b]);
  int bits[kCodedCoefficients];
  *unused = nciAllocateBits(exponent, bits);
  std::vector<uint8_t> packet(64);
  std::mt19937 random(3);
  // Random bits go in first and the header is written over them, so the detail fields hold
  // arbitrary but repeatable data and the unused bits are not all zero.
  for (uint8_t& byte : packet) byte = uint8_t(random());
  NellymoserBitStream writer(packet.data(), 64, 0, 0);
  writer.Write(uint32_t(indices[0]), 6);
  for (int b = 1; b < kBands; ++b) writer.Write(uint32_t(indices[b]), 5);
  return packet;
}

// A new decoder for each call, so that no overlap from an earlier packet gets into the comparison.
// The packet is a copy because the block needs a non-const pointer.
std::vector<int16_t> DecodeFresh(std::vector<uint8_t> packet) {
  NCI_HANDLE decoder = nullptr;
  EXPECT_EQ(nciDecoderCreate(&decoder), NCI_NO_ERROR);
  std::vector<int16_t> pcm(256);
  NCI_IO_BLOCK io = Block(pcm.data(), packet.data(), 64);
  EXPECT_EQ(nciDecodeFrame(decoder, &io), NCI_NO_ERROR);
  nciDecoderDestroy(&decoder);
  return pcm;
}

// Counts bits as the bit stream stores them, lowest first: bit 314 is bit 2 of byte 39.
void FlipBit(std::vector<uint8_t>& packet, int bit) { packet[bit / 8] ^= uint8_t(1 << (bit % 8)); }

TEST(NellymoserDecoderTest, SkipsUnusedBitsAndReadsTheSecondHalfFromBit314) {
  int unused = 0;
  const std::vector<uint8_t> packet = PacketWithUnusedBits(&unused);
  ASSERT_GT(unused, 0);
  const std::vector<int16_t> reference = DecodeFresh(packet);
  // The unused bits close the first half, directly before the second. With 6 unused they would be
  // bits 308 to 313.
  const int firstUnused = kSecondHalfBit - unused;
  // Flipping any of these bits must leave the decoded frame unchanged, sample for sample.
  for (int bit = firstUnused; bit < kSecondHalfBit; ++bit) {
    std::vector<uint8_t> changed = packet;
    FlipBit(changed, bit);
    EXPECT_EQ(DecodeFresh(changed), reference) << "unused bit " << bit;
  }
  // The last bit of the first half's fields and the first of the second half's are read.
  for (const int bit : {firstUnused - 1, kSecondHalfBit}) {
    std::vector<uint8_t> changed = packet;
    FlipBit(changed, bit);
    EXPECT_NE(DecodeFresh(changed), reference) << "bit " << bit;
  }
}

TEST(NellymoserDecoderTest, LoudPacketsClampInsteadOfWrapping) {
  int32_t target[kBands];
  // 31355 is the top initial exponent, so the bands are as loud as the header allows at the start.
  for (int32_t& t : target) t = 31355;
  int32_t coded[kBands];
  int indices[kBands];
  CodeExponents(target, coded, indices);
  // Ones everywhere; the header then replaces the beginning and the detail bits stay set.
  std::vector<uint8_t> packet(64, 0xFF);
  NellymoserBitStream writer(packet.data(), 64, 0, 0);
  writer.Write(uint32_t(indices[0]), 6);
  for (int b = 1; b < kBands; ++b) writer.Write(uint32_t(indices[b]), 5);
  NCI_HANDLE decoder = nullptr;
  ASSERT_EQ(nciDecoderCreate(&decoder), NCI_NO_ERROR);
  int16_t pcm[256];
  NCI_IO_BLOCK io = Block(pcm, packet.data(), 64);
  int rails = 0;
  // The second pass adds the overlap of the first to its own output. The read position is put back
  // each time so that both decode the same packet.
  for (int frame = 0; frame < 2; ++frame) {
    io.wReadByteIndex = 0, io.bReadBitIndex = 0;
    ASSERT_EQ(nciDecodeFrame(decoder, &io), NCI_NO_ERROR);
  }
  // Counts samples sitting exactly on a 16-bit limit. Values that wrapped round would be scattered
  // over the range instead of gathering there.
  for (int16_t s : pcm) rails += s == 32767 || s == -32768;
  EXPECT_GT(rails, 4);
  nciDecoderDestroy(&decoder);
}

// The transforms against their formulas, evaluated in double precision.
TEST(NellymoserTransformTest, FastTransformsEqualTheFormulas) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> value(-32768.0f, 32767.0f);
  const float* w = SineWindow();
  for (int round = 0; round < 20; ++round) {
    float previous[128], current[128];
    for (float& v : previous) v = value(random);
    for (float& v : current) v = value(random);
    float folded[64], out[128], next[64];
    // The earlier 128 samples enter the transform as 64 values. At 127 - m the cosine is the
    // negative of the one at m, because the two angles add up to 2 * pi * (k + 0.5), so each pair
    // can be joined by a subtraction.
    for (int m = 0; m < 64; ++m) folded[m] = previous[m] * w[m] - previous[127 - m] * w[127 - m];
    ForwardMdct(folded, current, out, next);
    double largest = 0, worst = 0;
    for (int k = 0; k < 128; ++k) {
      double x = 0;
      for (int m = 0; m < 256; ++m) {
        // The direct sum runs over 256 samples, the earlier block followed by the current one.
        const double z = m < 128 ? previous[m] : current[m - 128];
        x += z * w[m] * std::cos(M_PI / 128 * (m + 0.5 + 64) * (k + 0.5));
      }
      x /= 8;
      largest = std::max(largest, std::abs(x));
      worst = std::max(worst, std::abs(x - out[k]));
    }
    // The bound is relative to the largest output, since rounding errors in float grow with the
    // size of the values.
    EXPECT_LT(worst, largest * 2e-6) << round;

    float coefficients[128], overlap[64] = {}, first[128], second[128];
    for (float& v : coefficients) v = value(random) / 64;
    float coefficients2[128];
    for (float& v : coefficients2) v = value(random) / 64;
    // overlap carries state from this call to the next and starts at zero, so the two calls must
    // keep this order.
    InverseMdct(coefficients, overlap, first);
    InverseMdct(coefficients2, overlap, second);
    // The inverse sum without window or scale, defined for 256 positions; a block's second 128
    // belong to the output of the next call.
    auto y = [](const float* X, int m) {
      double sum = 0;
      for (int k = 0; k < 128; ++k) sum += X[k] * std::cos(M_PI / 128 * (m + 0.5 + 64) * (k + 0.5));
      return sum;
    };
    largest = worst = 0;
    for (int n = 0; n < 128; ++n) {
      // The second output joins the rising window half of its own block with the falling half of
      // the block before. The first has no predecessor, so just its rising half is expected.
      const double expected = (w[n] * y(coefficients2, n) + w[128 + n] * y(coefficients, 128 + n)) / 8;
      const double expectedFirst = w[n] * y(coefficients, n) / 8;
      largest = std::max({largest, std::abs(expected), std::abs(expectedFirst)});
      worst = std::max({worst, std::abs(expected - second[n]), std::abs(expectedFirst - first[n])});
    }
    EXPECT_LT(worst, largest * 2e-6) << round;
  }
}

TEST(NellymoserCodecTest, EncoderAndDecoderGiveTheInputBackDelayedBy128Samples) {
  const struct {
    const char* what;
    std::vector<int16_t> signal;
    // The least signal-to-noise ratio accepted; noise is harder to code than a tone, hence the
    // lower floor.
    double floorDb;
  } cases[] = {
      {"tone", Tone(256 * 200, 440, 44100, 12000), 20.0},
      {"band-limited noise", BandLimitedNoise(256 * 200, 5), 6.0},
  };
  for (const auto& c : cases) {
    const std::vector<int16_t> decoded = RoundTrip(c.signal);
    const double snr = SnrDb(c.signal, decoded, 128);
    EXPECT_GT(snr, c.floorDb) << c.what;
    // With no shift the match must be at least 3 dB worse. Otherwise a wrong delay could go
    // unnoticed.
    EXPECT_LT(SnrDb(c.signal, decoded, 0), snr - 3) << c.what << " is not delayed by 128 samples";
    std::printf("%s: %.1f dB\n", c.what, snr);
  }
}

}  // namespace
}  // namespace lvtest
