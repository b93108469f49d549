// Probability model updates: the update rule, derived probabilities, and the decoder staying in
// step with the vector and coefficient model writers.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "codecs/vp6/CoefficientModelReader.h"
#include "codecs/vp6/CoefficientModelUpdate.h"
#include "codecs/vp6/ModeVectorReader.h"
#include "codecs/vp6/ModelUpdateRule.h"
#include "codecs/vp6/VectorModelUpdate.h"

namespace vp6 {
namespace {

// Checks that the encoder's probability updates are sent only when they pay, and that a decoder
// reading them ends up with the same models. The fixture holds one encoder and its output buffer;
// Restart() begins a new stream and Flushed() ends it and returns a decoder over the same bytes,
// so each frame runs Restart(), writer, Flushed(), reader, comparison. Token counts come from
// generators with fixed seeds, which makes failures repeatable. The encoder's models persist
// between frames, as the updates are relative to what the decoder already has.
class ModelUpdate : public testing::Test {
 protected:
  ModelUpdate() {
    encoder_.grid.Resize(2, 2);
    ResetKeyFrameModels(encoder_.coefficients, encoder_.modes, encoder_.vectors);
    Restart();
  }
  void Restart() { BoolEncoderStart(encoder_.first, buffer_.data(), buffer_.size()); }
  BoolDecoder Flushed() {
    BoolEncoderFlush(encoder_.first);
    BoolDecoder d;
    BoolDecoderStart(d, buffer_.data(), encoder_.first.position);
    return d;
  }
  void RandomTokenCounts(std::mt19937& rng, int scale) {
    TokenStatistics& s = encoder_.tokenStatistics;
    s = TokenStatistics{};
    for (auto& plane : s.dc)
      for (auto& count : plane) count = rng() % scale;
    // About two thirds of the AC counts are left at zero, so that tree nodes with few or no counts
    // turn up as well.
    for (auto& plane : s.ac)
      for (auto& context : plane)
        for (auto& band : context)
          for (int t = 0; t < kTokenCount; ++t) band[t] = (rng() % 3 == 0) ? rng() % scale : 0;
    // Longer runs get smaller counts. The + 1 keeps the modulus above zero: with scale 20 and
    // length 20, 20 / 21 is 0, the modulus is 1 and the count 0.
    for (auto& set : s.runLengths)
      for (int length = 1; length < 64; ++length) set[length] = rng() % (scale / (length + 1) + 1);
  }
  static void ExpectSameCoefficientModels(const CoefficientModel& a, const CoefficientModel& b) {
    EXPECT_EQ(0, std::memcmp(a.dc, b.dc, sizeof a.dc));
    EXPECT_EQ(0, std::memcmp(a.ac, b.ac, sizeof a.ac));
    EXPECT_EQ(0, std::memcmp(a.run, b.run, sizeof a.run));
    // The decoder is held against decoderScanBands, the encoder's record of the bands in use at
    // the decoder, and not against scanBands, which a test can change without anything being sent.
    EXPECT_EQ(0, std::memcmp(a.scanBands, b.decoderScanBands, sizeof a.scanBands));  // a is the decoder's
    EXPECT_EQ(0, std::memcmp(a.dcContext, b.dcContext, sizeof a.dcContext));
  }

  std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(1 << 16);
  BitstreamEncoder encoder_;
};

TEST_F(ModelUpdate, CandidateEqualToTheCurrentValueIsNeverSent) {
  std::uint8_t current = 90;
  // The candidate is the current 90, so even huge counts leave nothing to gain.
  EXPECT_FALSE(WriteConditionalUpdate(encoder_.first, current, 90, 100000, 100000, 250, TokenUpdateThreshold(250)));
  // 30 differs from 90, but without counts no bits can be saved to pay for the update.
  EXPECT_FALSE(WriteConditionalUpdate(encoder_.first, current, 30, 0, 0, 250, TokenUpdateThreshold(250)));
  // 900 zeros out of 1000 call for about 255 x 900 / 1000 = 229. 200 is far nearer to that than
  // 90, so the saving outweighs the cost of sending it.
  EXPECT_TRUE(WriteConditionalUpdate(encoder_.first, current, 200, 900, 100, 250, TokenUpdateThreshold(250)));
  EXPECT_EQ(current, 200);
  BoolDecoder d = Flushed();
  // Each refusal still wrote a 0 decision with probability 250, which has to be read before the
  // update that follows.
  EXPECT_EQ(BoolDecoderRead(d, 250), 0);
  EXPECT_EQ(BoolDecoderRead(d, 250), 0);
  EXPECT_EQ(BoolDecoderRead(d, 250), 1);
  EXPECT_EQ(ReadProbabilityUpdate(d), 200);
}

TEST_F(ModelUpdate, DerivedTokenProbabilitiesAreEvenAndInRange) {
  std::uint32_t counts[kTokenCount] = {};
  counts[kOneToken] = 1000;  // node 0: 0 zeros; node 2: all ONE
  counts[kEndOfBlockToken] = 1;
  std::uint8_t p[kDctNodeCount];
  std::uint32_t zeros[kDctNodeCount], ones[kDctNodeCount];
  ComputeTokenProbabilities(counts, p, zeros, ones);
  EXPECT_EQ(p[0], 1);    // 255 x 1 / 1001 = 0, limited to 1
  EXPECT_EQ(p[1], 254);  // 255 (all end of block) made even
  EXPECT_EQ(p[2], 254);
  EXPECT_EQ(p[5], 128);  // no counts
  EXPECT_EQ(zeros[0], 1u);
  EXPECT_EQ(ones[0], 1000u);
  counts[kOneToken] = 0;
  counts[2] = 1;
  counts[kCategory1Token] = 2;  // node 3 rounds: (255 + 1) / 3 = 85, made even
  ComputeTokenProbabilities(counts, p, zeros, ones);
  EXPECT_EQ(p[3], 84);
  EXPECT_EQ(DerivedProbability(1, 255), 1);
}

TEST_F(ModelUpdate, OnlyZeroDifferencesDeriveTheLongFormAlone) {
  // Index kVectorRange stands for difference 0. It takes the short form and has neither a sign nor
  // long-form bits, so those probabilities get no counts.
  encoder_.modeStatistics.vectorHistogram[0][kVectorRange] = 50;
  ComputeVectorModelProbabilities(encoder_);
  const VectorModelCandidates& c = encoder_.vectorCandidates;
  EXPECT_EQ(c.candidate[0][kVectorLongForm], 254);
  EXPECT_EQ(c.candidate[0][kVectorSign], 0);  // not derived: a new context's value
  EXPECT_EQ(c.ones[0][kVectorSign], 0u);
  for (int bit = 0; bit < 8; ++bit) EXPECT_EQ(c.zeros[0][kVectorLongBits + bit] + c.ones[0][kVectorLongBits + bit], 0u);
  EXPECT_EQ(c.candidate[0][kVectorShortTree + 0], 254);
}

TEST_F(ModelUpdate, VectorModelWritersKeepDecoderInStep) {
  std::mt19937 rng(5);
  for (const bool refresh : {false, true})
    for (int frame = 0; frame < 5; ++frame) {
      auto& h = encoder_.modeStatistics.vectorHistogram;
      std::memset(h, 0, sizeof h);
      for (int component = 0; component < 2; ++component)
        for (int i = 0; i < 200; ++i) {
          // Frame 2 keeps to -3..3, which the short form covers alone; the other frames spread
          // over -120..120 and use both forms.
          const int spread = frame == 2 ? 3 : 120;
          const int d = static_cast<int>(rng() % (2 * spread + 1)) - spread;
          ++h[component][d + kVectorRange];
        }
      VectorModel decoder = encoder_.vectors;
      Restart();
      // Both writers produce the syntax that the one reader below understands; it is not told
      // which of them ran.
      if (refresh)
        WriteVectorModelRefresh(encoder_);
      else
        WriteVectorModelUpdates(encoder_);
      BoolDecoder d = Flushed();
      ReadVectorModelUpdates(d, decoder);
      ASSERT_EQ(0, std::memcmp(&decoder, &encoder_.vectors, sizeof decoder)) << frame << refresh;
    }
}

TEST_F(ModelUpdate, CoefficientModelWritersKeepDecoderInStep) {
  std::mt19937 rng(9);
  // This one model lives through all frames without being copied again, so an error in one frame
  // can still show in later ones.
  CoefficientModel decoder = encoder_.coefficients;
  for (int frame = 0; frame < 6; ++frame) {
    const bool key = frame % 3 == 0;
    encoder_.header.keyFrame = key;
    encoder_.header.scanOrderUpdates = frame == 4;
    // The bands change just before the only frame that has scanOrderUpdates set. Frame 5 then
    // checks that they persist without being sent again.
    if (frame == 4) {
      encoder_.coefficients.scanBands[5] = 1;
      encoder_.coefficients.scanBands[40] = 15;
    }
    RandomTokenCounts(rng, frame == 1 ? 20 : 3000);
    Restart();
    WriteCoefficientModels(encoder_);
    // The context probabilities are derived from the DC probabilities, so they are recomputed
    // after the writer has changed those and before the comparison.
    ComputeDcContextProbabilities(encoder_.coefficients);
    BoolDecoder d = Flushed();
    ReadCoefficientModelUpdates(d, decoder, key);
    ExpectSameCoefficientModels(decoder, encoder_.coefficients);
  }
}

// Error resilience: the base key frame saves its models, inter frames refresh a fixed part, and a
// later key frame sends the saved models again.
TEST_F(ModelUpdate, ErrorResilientWritersKeepDecoderInStep) {
  std::mt19937 rng(13);
  encoder_.header.errorResilient = true;
  CoefficientModel decoder = encoder_.coefficients;
  const struct {
    bool key;
    bool saves;
  } frames[] = {{true, true}, {false, false}, {false, false}, {true, false}, {false, false}};
  // Filled by the first frame, which saves its models, and compared in the fourth, the key frame
  // that does not.
  std::uint8_t savedDc[2][11] = {};
  for (const auto& f : frames) {
    encoder_.header.keyFrame = f.key;
    encoder_.header.savesCoefficientModels = f.saves;
    RandomTokenCounts(rng, 2000);
    Restart();
    WriteCoefficientModels(encoder_);
    ComputeDcContextProbabilities(encoder_.coefficients);
    if (f.saves) std::memcpy(savedDc, encoder_.coefficients.dc, sizeof savedDc);
    // This key frame drew new random counts too, so unchanged DC probabilities show that it sent
    // the saved models and not ones fitted to its own counts.
    if (f.key && !f.saves) {
      EXPECT_EQ(0, std::memcmp(savedDc, encoder_.coefficients.dc, sizeof savedDc));
    }
    BoolDecoder d = Flushed();
    ReadCoefficientModelUpdates(d, decoder, f.key);
    ExpectSameCoefficientModels(decoder, encoder_.coefficients);
  }
}

}  // namespace
}  // namespace vp6
