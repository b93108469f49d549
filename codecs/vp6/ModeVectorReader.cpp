/*
 * Reads the mode and vector syntax: first the updates that bring both models up to date, then the
 * modes and vector components coded with them. The arithmetic decoder keeps no field boundaries,
 * so reads must happen in exactly the order and with the probabilities used for writing; one wrong
 * read spoils what follows.
 */
#include "codecs/vp6/ModeVectorReader.h"

#include <algorithm>

#include "codecs/vp6/MacroblockCoder.h"

namespace vp6 {

// Seven bits give even probabilities from 2 to 254, with 64 becoming 128; zero becomes 1, so the
// result is never zero.
std::uint8_t ReadProbabilityUpdate(BoolDecoder& d) {
  const std::uint32_t v = BoolDecoderReadLiteral(d, 7);
  return static_cast<std::uint8_t>(v ? 2 * v : 1);
}

int ReadModeModelDelta(BoolDecoder& d) {
  if (!BoolDecoderRead(d, 205)) return 0;
  const bool negative = BoolDecoderReadLiteral(d, 1) != 0;
  int magnitude;
  if (!BoolDecoderRead(d, 171))
    magnitude = BoolDecoderRead(d, 83) ? 4 : 8;
  else if (BoolDecoderRead(d, 199))
    magnitude = 4 * static_cast<int>(BoolDecoderReadLiteral(d, 7));
  else if (BoolDecoderRead(d, 140))
    magnitude = 12;
  else if (BoolDecoderRead(d, 125))
    magnitude = 16;
  else if (BoolDecoderRead(d, 104))
    magnitude = 20;
  else
    magnitude = 24;
  return negative ? -magnitude : magnitude;
}

void ReadModeModelUpdates(BoolDecoder& d, ModeModel& model) {
  const auto add = [&](std::uint8_t& statistic) {
    statistic = static_cast<std::uint8_t>(std::clamp(statistic + ReadModeModelDelta(d), 0, 255));
  };
  for (int c = 0; c < kModeContexts; ++c) {
    if (BoolDecoderRead(d, 174)) {
      const auto k = BoolDecoderReadLiteral(d, 4);
      for (int m = 0; m < kModeCount; ++m) {
        model.s0[c][m] = kPredefinedModeStatistics[k][c][m][0];
        model.s1[c][m] = kPredefinedModeStatistics[k][c][m][1];
      }
    }
    // Deltas apply on top of a set loaded just before, and alternate between s0 and s1 for each
    // mode.
    if (BoolDecoderRead(d, 254))
      for (int m = 0; m < kModeCount; ++m) {
        add(model.s0[c][m]);
        add(model.s1[c][m]);
      }
  }
  ComputeModeProbabilities(model);
}

void ReadVectorModelUpdates(BoolDecoder& d, VectorModel& model) {
  const auto update = [&](int component, int index) {
    if (BoolDecoderRead(d, kVectorUpdateProbs[component][index]))
      model.probabilities[component][index] = ReadProbabilityUpdate(d);
  };
  // The updates come grouped by kind, not by component: long-form and sign flags of both
  // components, then both short trees, then both sets of long bits.
  for (int component = 0; component < 2; ++component) {
    update(component, kVectorLongForm);
    update(component, kVectorSign);
  }
  for (int component = 0; component < 2; ++component)
    for (int i = 0; i < 7; ++i) update(component, kVectorShortTree + i);
  for (int component = 0; component < 2; ++component)
    for (int i = 0; i < 8; ++i) update(component, kVectorLongBits + i);
}

// The first bit repeats the previous mode. Otherwise a tree chosen by context and previous mode is
// walked: bits 1, 0, 1 pass nodes 0, 2 and 5 and give kInterFourVector.
int ReadMacroblockMode(BoolDecoder& d, const ModeModel& model, int previous, int context) {
  if (BoolDecoderRead(d, model.same[context][previous])) return previous;
  const std::uint8_t* n = model.node[context][previous];
  if (!BoolDecoderRead(d, n[0])) {
    if (!BoolDecoderRead(d, n[1])) return BoolDecoderRead(d, n[3]) ? kInterNewVector : kInterNoVector;
    return BoolDecoderRead(d, n[4]) ? kInterNear : kInterNearest;
  }
  if (!BoolDecoderRead(d, n[2])) return BoolDecoderRead(d, n[5]) ? kInterFourVector : kIntra;
  if (!BoolDecoderRead(d, n[6])) return BoolDecoderRead(d, n[7]) ? kGoldenNewVector : kGoldenNoVector;
  return BoolDecoderRead(d, n[8]) ? kGoldenNear : kGoldenNearest;
}

int ReadSubblockMode(BoolDecoder& d) {
  constexpr int kModes[4] = {kInterNoVector, kInterNewVector, kInterNearest, kInterNear};
  return kModes[BoolDecoderReadLiteral(d, 2)];
}

int ReadVectorComponent(BoolDecoder& d, const VectorModel& model, int component) {
  const std::uint8_t* p = model.probabilities[component];
  int v = 0;
  if (BoolDecoderRead(d, p[kVectorLongForm])) {
    for (int bit = 0; bit < 3; ++bit) v += BoolDecoderRead(d, p[kVectorLongBits + bit]) << bit;
    for (int bit = 7; bit > 3; --bit) v += BoolDecoderRead(d, p[kVectorLongBits + bit]) << bit;
    // Bit 3 is read last because it may be implied. Magnitudes below 8 belong to the short form,
    // so with bits 4 to 7 clear it must be set: low bits of 5 give 5 + 8 = 13.
    v += (v & 0xF0) ? BoolDecoderRead(d, p[kVectorLongBits + 3]) << 3 : 8;
  } else {
    const std::uint8_t* s = p + kVectorShortTree;
    if (BoolDecoderRead(d, s[0]))
      v = BoolDecoderRead(d, s[4]) ? 6 + BoolDecoderRead(d, s[6]) : 4 + BoolDecoderRead(d, s[5]);
    else
      v = BoolDecoderRead(d, s[1]) ? 2 + BoolDecoderRead(d, s[3]) : BoolDecoderRead(d, s[2]);
  }
  // Zero has no sign bit, so none may be read for it.
  if (v && BoolDecoderRead(d, p[kVectorSign])) v = -v;
  return v;
}

}  // namespace vp6
