/*
 * Parses VP6 bitstream elements back into the records and models the encoder side uses, so that
 * written streams can be compared with their source. Every element above the raw header bits is
 * read through one boolean decoder, whose state carries on from call to call. Reads must therefore
 * follow the stream's order exactly, since one read too many or with another probability spoils
 * all that follow. A frame starts with the header parser, which creates the decoder and leaves it
 * at the first element after the header.
 */
#include "codecs/vp6/tests/support/TestBitstreamReader.h"

#include <algorithm>

#include "codecs/vp6/TokenWriter.h"

namespace vp6::test {

TestBoolDecoder::TestBoolDecoder(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {
  // The window starts with four bytes, the first one on top, which is why position_ begins at 4.
  // Bytes beyond a short buffer count as zero.
  for (std::size_t i = 0; i < 4; ++i) value_ = (value_ << 8) | (i < size ? data[i] : 0);
}

std::uint8_t TestBoolDecoder::NextByte() { return position_ < size_ ? data_[position_] : 0; }

int TestBoolDecoder::Read(int probability) {
  ++reads_;
  // The range stays within 128 to 255 between reads, so the split is at least 1 and below the
  // range. With range 255 and probability 128 it is 1 + (254 * 128 >> 8) = 128.
  const std::uint32_t split = 1 + (((range_ - 1) * static_cast<std::uint32_t>(probability)) >> 8);
  int bit;
  if (value_ >= split << 24) {
    bit = 1;
    value_ -= split << 24;
    range_ -= split;
  } else {
    bit = 0;
    range_ = split;
  }
  // Shifts until the range is at least 128 again. count_ holds the shifts left before the low byte
  // of the window is empty and must take the next input byte.
  while (range_ < 128) {
    range_ <<= 1;
    value_ <<= 1;
    if (--count_ == 0) {
      value_ |= NextByte();
      ++position_;
      count_ = 8;
    }
  }
  return bit;
}

std::uint32_t TestBoolDecoder::ReadLiteral(int bits) {
  std::uint32_t v = 0;
  while (bits-- > 0) v = (v << 1) | static_cast<std::uint32_t>(Read(128));
  return v;
}

std::uint8_t TestBoolDecoder::ReadProbability() {
  const std::uint32_t v = ReadLiteral(7);
  return static_cast<std::uint8_t>(v ? 2 * v : 1);
}

std::uint32_t TestBitReader::Read(int bits) {
  std::uint32_t v = 0;
  for (; bits > 0; --bits, ++bit_) {
    const std::size_t byte = bit_ / 8;
    // Bits come from the top of each byte downwards, and reading beyond the end gives zeros.
    const int b = byte < size_ ? (data_[byte] >> (7 - bit_ % 8)) & 1 : 0;
    v = (v << 1) | static_cast<std::uint32_t>(b);
  }
  return v;
}

TokenRecord ReadTokenBool(TestBoolDecoder& d, const std::uint8_t* p04, const std::uint8_t* p510,
                          const std::uint8_t* run, int& index, bool afterZero) {
  // The eleven node probabilities lie in two arrays, so node 5 is the first entry of the second.
  const auto p = [&](int node) { return node < 5 ? p04[node] : p510[node - 5]; };
  TokenRecord r;
  // After a zero run the next token can be neither a zero nor an end of block, so nodes 0 and 1
  // are not coded and must not be read.
  if (!afterZero && !d.Read(p(0))) {
    // A zero DC has no run length and no end-of-block choice behind it.
    if (index == 0) return r;
    if (!d.Read(p(1))) {
      r.token = kEndOfBlockToken;
      return r;
    }
    // The length counts the zeros beyond the first: four zeros give 3, and index ends on the last
    // zero of the run. The tree covers 0 to 3 and 4 to 7; longer runs add six bits, lowest first,
    // to 8.
    int length;
    if (!d.Read(run[0])) {
      length = !d.Read(run[1]) ? d.Read(run[2]) : 2 + d.Read(run[3]);
    } else if (!d.Read(run[4])) {
      length = !d.Read(run[5]) ? 4 + d.Read(run[6]) : 6 + d.Read(run[7]);
    } else {
      length = 8;
      for (int bit = 0; bit < 6; ++bit) length += d.Read(run[8 + bit]) << bit;
    }
    r.extra = length;
    index += length;
    return r;
  }
  if (!d.Read(p(2))) {
    r.token = kOneToken;
  } else if (!d.Read(p(3))) {
    r.token = !d.Read(p(4)) ? 2 : 3 + d.Read(p(5));
  } else if (!d.Read(p(6))) {
    r.token = 5 + d.Read(p(7));
  } else if (!d.Read(p(8))) {
    r.token = 7 + d.Read(p(9));
  } else {
    r.token = 9 + d.Read(p(10));
  }
  int offset = 0;
  if (r.token >= kCategory1Token) {
    const CategoryBits& bits = kCategoryBits[r.token - kCategory1Token];
    for (int i = 0; i < bits.count; ++i) offset = (offset << 1) | d.Read(bits.probabilities[i]);
  }
  // The sign goes in the lowest bit below the offset: offset 3 with sign bit 1 gives 7. Tokens
  // without category bits keep offset 0, leaving just the sign.
  r.extra = (offset << 1) | d.Read(128);
  return r;
}

int ReadVectorComponent(TestBoolDecoder& d, const VectorModel& model, int component) {
  const std::uint8_t* p = model.probabilities[component];
  int v = 0;
  // The long form sends bits 0 to 2, then 7 down to 4, and bit 3 last, because bit 3 is coded only
  // if a higher bit is set. Otherwise the value must be at least 8, as smaller ones use the short
  // tree, so bit 3 is implied: low bits 5 with nothing above mean 13.
  if (d.Read(p[kVectorLongForm])) {
    for (int bit = 0; bit < 3; ++bit) v += d.Read(p[kVectorLongBits + bit]) << bit;
    for (int bit = 7; bit > 3; --bit) v += d.Read(p[kVectorLongBits + bit]) << bit;
    if (v & 0xF0)
      v += d.Read(p[kVectorLongBits + 3]) << 3;
    else
      v += 8;
  } else {
    const std::uint8_t* s = p + kVectorShortTree;
    if (d.Read(s[0]))
      v = d.Read(s[4]) ? 6 + d.Read(s[6]) : 4 + d.Read(s[5]);
    else
      v = d.Read(s[1]) ? 2 + d.Read(s[3]) : d.Read(s[2]);
  }
  // Zero has no sign bit in the stream.
  if (v && d.Read(p[kVectorSign])) v = -v;
  return v;
}

int ReadMacroblockMode(TestBoolDecoder& d, const ModeModel& model, int previous, int context) {
  // The first flag says the mode repeats the previous macroblock's. Otherwise a nine-node tree,
  // chosen by context and previous mode, leads to one of the ten modes.
  if (d.Read(model.same[context][previous])) return previous;
  const std::uint8_t* n = model.node[context][previous];
  if (!d.Read(n[0])) return !d.Read(n[1]) ? (d.Read(n[3]) ? 2 : 0) : (d.Read(n[4]) ? 4 : 3);
  if (!d.Read(n[2])) return d.Read(n[5]) ? 7 : 1;
  if (!d.Read(n[6])) return d.Read(n[7]) ? 6 : 5;
  return d.Read(n[8]) ? 9 : 8;
}

int ReadModeModelDelta(TestBoolDecoder& d) {
  // The flag for a nonzero delta comes first, then the sign, then the magnitude. Magnitudes are
  // multiples of 4, up to 4 * 127 = 508 in the literal form, so callers clamp the sum.
  if (!d.Read(205)) return 0;
  const bool negative = d.ReadLiteral(1);
  int magnitude;
  if (!d.Read(171))
    magnitude = d.Read(83) ? 4 : 8;
  else if (d.Read(199))
    magnitude = 4 * static_cast<int>(d.ReadLiteral(7));
  else if (d.Read(140))
    magnitude = 12;
  else if (d.Read(125))
    magnitude = 16;
  else if (d.Read(104))
    magnitude = 20;
  else
    magnitude = 24;
  return negative ? -magnitude : magnitude;
}

void ReadModeModelUpdates(TestBoolDecoder& d, ModeModel& model) {
  for (int c = 0; c < kModeContexts; ++c) {
    // A predefined set replaces this context's statistics before the deltas, which then apply on
    // top of it. Both flags are read for every context.
    if (d.Read(174)) {
      const auto k = d.ReadLiteral(4);
      for (int m = 0; m < kModeCount; ++m) {
        model.s0[c][m] = kPredefinedModeStatistics[k][c][m][0];
        model.s1[c][m] = kPredefinedModeStatistics[k][c][m][1];
      }
    }
    if (d.Read(254))
      for (int m = 0; m < kModeCount; ++m) {
        model.s0[c][m] = static_cast<std::uint8_t>(std::clamp(model.s0[c][m] + ReadModeModelDelta(d), 0, 255));
        model.s1[c][m] = static_cast<std::uint8_t>(std::clamp(model.s1[c][m] + ReadModeModelDelta(d), 0, 255));
      }
  }
  // Probabilities derive from the statistics, so they are computed once all contexts are updated.
  ComputeModeProbabilities(model);
}

void ReadVectorModelUpdates(TestBoolDecoder& d, VectorModel& model) {
  const auto update = [&](int component, int index) {
    if (d.Read(kVectorUpdateProbs[component][index])) model.probabilities[component][index] = d.ReadProbability();
  };
  // Updates come in three passes over both components: form and sign, short tree, long bits.
  // Merging the passes would read the flags out of order.
  for (int component = 0; component < 2; ++component) {
    update(component, kVectorLongForm);
    update(component, kVectorSign);
  }
  for (int component = 0; component < 2; ++component)
    for (int i = 0; i < 7; ++i) update(component, kVectorShortTree + i);
  for (int component = 0; component < 2; ++component)
    for (int i = 0; i < 8; ++i) update(component, kVectorLongBits + i);
}

void ReadCoefficientModelUpdates(TestBoolDecoder& d, CoefficientModel& model, bool keyFrame) {
  // On key frames a node without an update takes the value last sent for the same node in any
  // earlier set, or 128 if there was none. If the first DC set sends 40 for node 3 and the second
  // sends nothing, both hold 40. On inter frames such a node keeps its old probability.
  std::uint8_t carry[11];
  std::fill(std::begin(carry), std::end(carry), 128);
  const auto readSet = [&](std::uint8_t* probabilities, const std::uint8_t* flags) {
    for (int node = 0; node < 11; ++node) {
      if (d.Read(flags[node]))
        probabilities[node] = carry[node] = d.ReadProbability();
      else if (keyFrame)
        probabilities[node] = carry[node];
    }
  };
  for (int plane = 0; plane < 2; ++plane) readSet(model.dc[plane], kDcUpdateProbs[plane]);
  // Key frames restore the default run probabilities here, before the run updates further down
  // change some of them.
  if (keyFrame) std::copy(&kDefaultRunProbs[0][0], &kDefaultRunProbs[0][0] + 28, &model.run[0][0]);
  if (d.Read(128))
    for (int i = 1; i < 64; ++i)
      if (d.Read(kScanUpdateProbs[i])) model.decoderScanBands[i] = static_cast<std::uint8_t>(d.ReadLiteral(4));
  for (int set = 0; set < 2; ++set)
    for (int i = 0; i < 14; ++i)
      if (d.Read(kRunUpdateProbs[set][i])) model.run[set][i] = d.ReadProbability();
  for (int c = 0; c < 3; ++c)
    for (int plane = 0; plane < 2; ++plane)
      for (int band = 0; band < 6; ++band) readSet(model.ac[plane][c][band], kAcUpdateProbs[c][plane][band]);
  // The DC context probabilities are derived values and must follow the updates.
  ComputeDcContextProbabilities(model);
}

ParsedHeader ParseFrameHeader(const std::vector<std::uint8_t>& frame, std::unique_ptr<TestBoolDecoder>& decoder,
                              int version, int profile) {
  ParsedHeader h;
  TestBitReader raw(frame.data(), frame.size());
  h.keyFrame = raw.Read(1) == 0;
  h.quantizerIndex = static_cast<int>(raw.Read(6));
  h.separate = raw.Read(1);
  h.version = version;
  h.profile = profile;
  // The raw header is one byte, a second on key frames, and two more for the partition offset, so
  // the boolean decoder starts at byte 1 to 4.
  std::size_t start = 1;
  if (h.keyFrame) {
    h.version = static_cast<int>(raw.Read(5));
    h.profile = static_cast<int>(raw.Read(2));
    raw.Read(1);
    start = 2;
  }
  if (h.separate) {
    h.secondPartitionOffset = static_cast<int>(raw.Read(16));
    start += 2;
  }
  h.firstPartitionStart = start;
  decoder = std::make_unique<TestBoolDecoder>(frame.data() + start, frame.size() - start);
  TestBoolDecoder& d = *decoder;
  // Key frames carry filter information whenever the profile is nonzero; inter frames need a
  // version above 7 and a flag as well.
  bool filterInfo = h.profile != 0;
  if (h.keyFrame) {
    h.codedRows = static_cast<int>(d.ReadLiteral(8));
    h.codedColumns = static_cast<int>(d.ReadLiteral(8));
    h.displayRows = static_cast<int>(d.ReadLiteral(8));
    h.displayColumns = static_cast<int>(d.ReadLiteral(8));
    h.scalingMode = static_cast<int>(d.ReadLiteral(2));
  } else {
    h.goldenRefresh = d.Read(128);
    if (h.profile != 0) {
      h.edgeFilter = d.Read(128) ? 2 + d.Read(128) : 0;
      filterInfo = h.version > 7 && d.Read(128);
    }
  }
  h.filterInfoPresent = filterInfo;
  if (filterInfo) {
    if (d.Read(128)) {
      h.filterMode = 2;
      h.varianceThreshold = static_cast<int>(d.ReadLiteral(5)) << (h.keyFrame && h.version <= 7 ? 5 : 0);
      h.vectorLengthCode = static_cast<int>(d.ReadLiteral(3));
    } else {
      h.filterMode = d.Read(128) ? 1 : 0;
    }
    // Without a transmitted selection the field gets 16, just outside the 0 to 15 that four bits
    // can hold.
    h.filterSelection = h.version > 7 ? static_cast<int>(d.ReadLiteral(4)) : 16;
  }
  h.huffman = d.Read(128);
  return h;
}

}  // namespace vp6::test
