// Coefficient model updates as the decoder reads them: the carry of key frames across sets, the
// 7-bit update values, and inter frames that send nothing.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "codecs/vp6/BoolEncoder.h"
#include "codecs/vp6/CoefficientModelReader.h"

namespace vp6 {
namespace {

// The update syntax with one decision per flag: update(set, node) gives the 7-bit value to send,
// or -1 for none. Sets: DC plane 0 and 1, then the AC sets in reading order (context, plane, band).
std::vector<std::uint8_t> Updates(const std::function<int(int set, int node)>& update) {
  std::vector<std::uint8_t> bytes(4096);
  BoolEncoder e;
  BoolEncoderStart(e, bytes.data(), bytes.size());
  const auto set = [&](int index, const std::uint8_t* flags) {
    for (int node = 0; node < 11; ++node) {
      const int value = update(index, node);
      BoolEncodeBit(e, value >= 0, flags[node]);
      if (value >= 0) WriteLiteral(e, static_cast<std::uint32_t>(value), 7);
    }
  };
  for (int plane = 0; plane < 2; ++plane) set(plane, kDcUpdateProbs[plane]);
  BoolEncodeBit(e, 0, 128);  // no scan-band updates
  for (int s = 0; s < 2; ++s)
    for (int i = 0; i < 14; ++i) BoolEncodeBit(e, 0, kRunUpdateProbs[s][i]);
  int index = 2;
  for (int c = 0; c < 3; ++c)
    for (int plane = 0; plane < 2; ++plane)
      for (int band = 0; band < 6; ++band) set(index++, kAcUpdateProbs[c][plane][band]);
  BoolEncoderFlush(e);
  bytes.resize(e.position);
  return bytes;
}

CoefficientModel Read(const std::vector<std::uint8_t>& bytes, bool key, const CoefficientModel& start) {
  CoefficientModel model = start;
  BoolDecoder d;
  BoolDecoderStart(d, bytes.data(), bytes.size());
  ReadCoefficientModelUpdates(d, model, key);
  return model;
}

CoefficientModel Filled(std::uint8_t value) {
  CoefficientModel m;
  std::memset(&m, value, sizeof m);
  return m;
}

TEST(CoefficientModelReader, KeyFramesCarryTheLastValueOfEachNodeAcrossSets) {
  // Luma DC node 3 becomes 40, AC set 5 node 0 a literal 0; nothing else is sent.
  const auto bytes = Updates([](int set, int node) {
    if (set == 0 && node == 3) return 20;
    if (set == 5 && node == 0) return 0;
    return -1;
  });
  const CoefficientModel m = Read(bytes, true, Filled(77));
  EXPECT_EQ(m.dc[0][3], 40);
  EXPECT_EQ(m.dc[1][3], 40);   // carried into chroma
  EXPECT_EQ(m.dc[1][4], 128);  // never sent: 128
  EXPECT_EQ(m.ac[0][0][0][3], 40);  // and into every AC set
  // AC set 5 is context 0, luma, band 3: a literal 0 gives 1, carried on from there.
  EXPECT_EQ(m.ac[0][0][3][0], 1);
  EXPECT_EQ(m.ac[0][0][2][0], 128);
  EXPECT_EQ(m.ac[0][0][4][0], 1);
  EXPECT_EQ(m.ac[1][2][5][0], 1);
  EXPECT_EQ(0, std::memcmp(m.run, kDefaultRunProbs, sizeof m.run));
}

TEST(CoefficientModelReader, InterFramesWithoutUpdatesKeepEveryProbabilityAndTheScanBands) {
  const auto bytes = Updates([](int, int) { return -1; });
  CoefficientModel start = Filled(77);
  for (int i = 0; i < 64; ++i) start.scanBands[i] = static_cast<std::uint8_t>(i % 16);
  const CoefficientModel m = Read(bytes, false, start);
  EXPECT_EQ(0, std::memcmp(m.dc, start.dc, sizeof m.dc));
  EXPECT_EQ(0, std::memcmp(m.ac, start.ac, sizeof m.ac));
  EXPECT_EQ(0, std::memcmp(m.run, start.run, sizeof m.run));
  EXPECT_EQ(0, std::memcmp(m.scanBands, start.scanBands, sizeof m.scanBands));
  // An update on an inter frame changes its node only.
  const CoefficientModel one = Read(Updates([](int set, int node) { return set == 1 && node == 2 ? 64 : -1; }), false,
                                    start);
  EXPECT_EQ(one.dc[1][2], 128);
  EXPECT_EQ(one.ac[0][0][0][2], 77);
}

}  // namespace
}  // namespace vp6
