// Frame headers built field by field: display ratios, filter information by version and frame
// type, where the partitions start, and the refused frames. Headers of the encoder's own frames
// are read back in FrameAssembler_test.
#include "codecs/vp6/FrameHeaderDecoder.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "codecs/vp6/BitWriter.h"
#include "codecs/vp6/BoolEncoder.h"

namespace vp6 {
namespace {

using Fields = std::vector<std::pair<std::uint32_t, int>>;  // value, bits

// What the plain bits at the front of a test frame say. The defaults give a version 8, profile 3
// key frame with one partition, so a test sets just the fields it is about. Version, profile and
// interlaced are written for key frames; an inter frame leaves them out and is read with what the
// state kept from the key frame before it.
struct Leading {
  bool inter = false;
  int quantizer = 30;
  bool separate = false;
  int version = 8;
  int profile = 3;
  bool interlaced = false;
  int offset = -1;  // second-partition offset; -1: right after the first partition
};

// Leading plain bits, then the first partition with the given boolean-coded fields; a separate
// frame gets a short second partition.
std::vector<std::uint8_t> Frame(const Leading& l, const Fields& fields) {
  // The leading bits fill whole bytes: 1 + 6 + 1 for either frame type, 5 + 2 + 1 more in a key
  // frame and 16 more for the offset of a separate frame, so 4 bytes at most.
  std::vector<std::uint8_t> lead(8), partition(256);
  BitWriter w;
  BitWriterStart(w, lead.data(), lead.size());
  BitWriterPut(w, l.inter, 1);
  BitWriterPut(w, static_cast<std::uint32_t>(l.quantizer), 6);
  BitWriterPut(w, l.separate, 1);
  if (!l.inter) {
    BitWriterPut(w, static_cast<std::uint32_t>(l.version), 5);
    BitWriterPut(w, static_cast<std::uint32_t>(l.profile), 2);
    BitWriterPut(w, l.interlaced, 1);
  }
  // The partition is coded and flushed before the offset is written, since the default offset
  // depends on how many bytes the coder has produced.
  BoolEncoder coder;
  BoolEncoderStart(coder, partition.data(), partition.size());
  for (const auto& [v, n] : fields) WriteLiteral(coder, v, n);
  BoolEncoderFlush(coder);
  const std::size_t leadBytes = (l.inter ? 1 : 2) + (l.separate ? 2 : 0);
  if (l.separate) {
    // Counted from the frame start: 4 leading bytes and a first partition of 10 bytes give 14. An
    // explicit offset is written as it stands, which is how the refusal tests get a bad one.
    const auto offset = static_cast<std::uint32_t>(l.offset >= 0 ? l.offset : leadBytes + coder.position);
    BitWriterPut(w, offset, 16);
  }
  BitWriterFlush(w);
  std::vector<std::uint8_t> frame(lead.begin(), lead.begin() + leadBytes);
  frame.insert(frame.end(), partition.begin(), partition.begin() + coder.position);
  // The partition start test takes the second partition to be the last 3 bytes, so this count and
  // that check go together.
  if (l.separate) frame.insert(frame.end(), {0x11, 0x22, 0x33});
  return frame;
}

struct Decoded {
  int result;
  std::size_t start;  // first partition start, bytes from the frame start
};

// The state belongs to the caller: decoding a key frame and then an inter frame on the same state
// gives the second what the first stored. `start` is 0 when the boolean decoder was given no data.
Decoded Decode(FrameHeaderState& state, const std::vector<std::uint8_t>& frame, const FrameHeaderAllocations& a = {}) {
  HeaderBitReader reader;
  HeaderBitsStart(reader, frame.data(), frame.size());
  BoolDecoder decoder;
  const int rc = DecodeFrameHeader(state, reader, decoder, a);
  return {rc, decoder.data ? static_cast<std::size_t>(decoder.data - frame.data()) : 0};
}

// Sizes in macroblocks, scaling mode, filter information of mode 2, filter set, Huffman flag.
Fields KeyFields(int rows, int columns, int displayRows, int displayColumns, int version) {
  // The fields are in bitstream order, with rows before columns. Versions up to 7 have no filter
  // set field. The Huffman flag has to stay last, because the allocation test sets it through
  // back().
  Fields f{{static_cast<std::uint32_t>(rows), 8},        {static_cast<std::uint32_t>(columns), 8},
           {static_cast<std::uint32_t>(displayRows), 8}, {static_cast<std::uint32_t>(displayColumns), 8},
           {0, 2},                                       {1, 1},
           {3, 5},                                       {4, 3}};
  if (version > 7) f.push_back({6, 4});
  f.push_back({0, 1});
  return f;
}

TEST(HeaderBitReader, ReadsAcrossItsWordMostSignificantFirst) {
  const std::vector<std::uint8_t> bytes{0xB4, 0x12, 0x34, 0x56, 0x9F};
  HeaderBitReader r;
  HeaderBitsStart(r, bytes.data(), bytes.size());
  EXPECT_EQ(HeaderBitsRead(r, 1), 1u);
  EXPECT_EQ(HeaderBitsRead(r, 6), 0x1Au);
  // 7 bits are gone, so this takes the last bit of 0xB4, all of 0x12 and the top seven of 0x34: 0
  // 00010010 0011010 is 0x091A.
  EXPECT_EQ(HeaderBitsRead(r, 16), 0x091Au);
  EXPECT_EQ(HeaderBitsRead(r, 5), 0x05u);
  EXPECT_EQ(HeaderBitsRead(r, 8), 0x69u);  // four bits of 0x56, four of 0x9F
  EXPECT_EQ(HeaderBitsRead(r, 8), 0xF0u);  // then zeros past the frame
}

TEST(FrameHeaderDecoder, DisplayRatiosFollowTheBlockCounts) {
  struct Case {
    int coded, display;
    DisplayRatio ratio;
  };
  // The expected ratio is the smallest of 1/1, 5/4, 5/3 and 2/1 that reaches display / coded. From
  // 30 blocks, 37 (1.23) still gets 5/4, 38 (1.27) needs 5/3, 50 is exactly 5/3 and 51 goes on to
  // 2/1. A display smaller than the coded size stays at 1/1.
  const Case cases[] = {{40, 50, {5, 4}}, {30, 38, {5, 3}}, {30, 30, {1, 1}}, {30, 20, {1, 1}},
                        {30, 37, {5, 4}}, {30, 40, {5, 3}}, {30, 50, {5, 3}}, {30, 51, {2, 1}}};
  for (const Case& c : cases) EXPECT_EQ(ComputeDisplayRatio(c.coded, c.display), c.ratio) << c.coded << "/" << c.display;

  FrameHeaderState s;
  // Sizes are in macroblocks of 16 pixels: 20 columns are 320 pixels and 25 are 400. Across, 25 /
  // 20 is exactly 5/4; down, 19 / 15 is 1.27 and so takes 5/3.
  ASSERT_EQ(Decode(s, Frame({}, KeyFields(15, 20, 19, 25, 8))).result, 0);
  EXPECT_EQ(s.codedWidth, 320);
  EXPECT_EQ(s.codedHeight, 240);
  EXPECT_EQ(s.displayWidth, 400);
  EXPECT_EQ(s.displayHeight, 304);
  EXPECT_EQ(s.horizontalRatio, (DisplayRatio{5, 4}));
  EXPECT_EQ(s.verticalRatio, (DisplayRatio{5, 3}));
  EXPECT_TRUE(s.scalerReset);
}

TEST(FrameHeaderDecoder, VarianceThresholdIsShiftedOnlyInOldKeyFrames) {
  struct Case {
    int version;
    bool inter;
    int threshold;
    int filterSet;
  };
  // The threshold field holds 3 in every frame that has one. A version 7 key frame stores 3 << 5 =
  // 96, version 8 stores 3 as it is. The version 6 inter frame has no threshold of its own, so 96
  // is what its key frame left in the state. Filter set 16 is expected where the version has no
  // field for it.
  const Case cases[] = {{7, false, 96, 16}, {8, false, 3, 6}, {8, true, 3, 6}, {6, true, 3 << 5, 16}};
  for (const Case& c : cases) {
    FrameHeaderState s;
    Leading key;
    key.version = c.version;
    ASSERT_EQ(Decode(s, Frame(key, KeyFields(2, 3, 2, 3, c.version))).result, 0);
    if (c.inter) {
      Leading inter;
      inter.inter = true;
      // The version 8 filter fields below start with one more flag bit than in a key frame. The
      // last field pushed is the Huffman flag, set here while the key frame had it clear, so a
      // miscounted bit before it is likely to show.
      Fields f{{0, 1}, {0, 1}};  // golden refresh, edge filter off
      // A version 6 inter frame carries no filter bits at all; newer ones may.
      if (c.version > 7) f.insert(f.end(), {{1, 1}, {1, 1}, {3, 5}, {4, 3}, {6, 4}});
      f.push_back({1, 1});
      ASSERT_EQ(Decode(s, Frame(inter, f)).result, 0);
      EXPECT_TRUE(s.huffmanTokens) << c.version;
      EXPECT_FALSE(s.scalerReset);
    }
    EXPECT_EQ(s.filterMode, 2) << c.version;
    EXPECT_EQ(s.varianceThreshold, c.threshold) << c.version << (c.inter ? " inter" : " key");
    EXPECT_EQ(s.vectorLengthCode, 4);
    EXPECT_EQ(s.filterSet, c.filterSet);
  }
}

TEST(FrameHeaderDecoder, PartitionsStartBehindTheLeadingBytes) {
  struct Case {
    bool inter, separate;
    std::size_t start;
  };
  // One leading byte for an inter frame, two for a key frame, and two more for the offset of a
  // separate frame.
  const Case cases[] = {{false, false, 2}, {false, true, 4}, {true, false, 1}, {true, true, 3}};
  for (const Case& c : cases) {
    FrameHeaderState s;
    Leading l;
    l.profile = 0;
    // A key frame goes first in every case, as an inter frame without one is refused. Profile 0
    // has no filter fields, so the Huffman flag follows the scaling mode directly.
    ASSERT_EQ(Decode(s, Frame(l, {{2, 8}, {3, 8}, {2, 8}, {3, 8}, {0, 2}, {0, 1}})).result, 0);
    l.inter = c.inter;
    l.separate = c.separate;
    const std::vector<std::uint8_t> frame =
        Frame(l, c.inter ? Fields{{1, 1}, {0, 1}} : Fields{{2, 8}, {3, 8}, {2, 8}, {3, 8}, {0, 2}, {0, 1}});
    const Decoded d = Decode(s, frame);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.start, c.start);
    EXPECT_EQ(s.filterSet, 14);
    if (c.inter) {
      EXPECT_TRUE(s.goldenRefresh);
    }
    if (c.separate) {
      const std::size_t at = c.inter ? 1 : 2;
      // The 16-bit offset is stored high byte first, right behind the one or two bytes that
      // precede it.
      EXPECT_EQ(s.secondPartitionOffset, (std::uint32_t{frame[at]} << 8) | frame[at + 1]);
      EXPECT_EQ(s.secondPartitionOffset, frame.size() - 3);
    }
  }
}

TEST(FrameHeaderDecoder, CorruptAndUnsupportedFramesAreRefused) {
  Leading v9;
  v9.version = 9;
  Leading interlaced;
  interlaced.interlaced = true;
  Leading pastTheEnd;
  pastTheEnd.separate = true;
  pastTheEnd.offset = 4000;
  // Copied to keep `separate` set. A separate key frame has 4 leading bytes, so offset 3 points
  // into them.
  Leading insideTheLead = pastTheEnd;
  insideTheLead.offset = 3;
  Leading inter;
  inter.inter = true;
  const Fields key = KeyFields(2, 3, 2, 3, 8);
  std::vector<std::uint8_t> truncated = Frame({}, key);
  truncated.resize(4);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> frame;
    int result;
  };
  const Case cases[] = {
      {"version above 8", Frame(v9, key), kHeaderRejected},
      {"interlaced key frame", Frame(interlaced, key), kHeaderRejected},
      {"second partition past the frame", Frame(pastTheEnd, key), kHeaderRejected},
      {"second partition inside the leading bytes", Frame(insideTheLead, key), kHeaderRejected},
      {"zero coded size", Frame({}, KeyFields(0, 3, 0, 3, 8)), kHeaderRejected},
      {"truncated key frame", truncated, kHeaderRejected},
      {"only the leading bytes", std::vector<std::uint8_t>(truncated.begin(), truncated.begin() + 2),
       kHeaderRejected},
      {"empty frame", {}, kHeaderRejected},
      {"inter frame before any key frame", Frame(inter, {{0, 1}, {0, 1}, {0, 1}}), kHeaderNoKeyFrame},
  };
  for (const Case& c : cases) {
    // A fresh state for each case: with a key frame left over from an earlier one, the last case
    // would no longer report kHeaderNoKeyFrame.
    FrameHeaderState s;
    EXPECT_EQ(Decode(s, c.frame).result, c.result) << c.name;
  }
}

TEST(FrameHeaderDecoder, FilterModeOneIsReadAsBicubicAndTheHeaderGoesOn) {
  FrameHeaderState s;
  // Mode 1, then the version 8 filter set 5 and Huffman tokens.
  const auto frame = Frame({}, {{2, 8}, {3, 8}, {2, 8}, {3, 8}, {0, 2}, {0, 1}, {1, 1}, {5, 4}, {1, 1}});
  ASSERT_EQ(Decode(s, frame).result, 0);
  EXPECT_EQ(s.filterMode, 1);
  // Mode 1 is coded as 0 then 1, where mode 2 is a single 1, and no threshold or vector length
  // follows it. Reading either of those here would shift the filter set and the Huffman flag.
  EXPECT_EQ(s.filterSet, 5);
  EXPECT_TRUE(s.huffmanTokens);
}

TEST(FrameHeaderDecoder, AllocationsFollowSizeChangesAndTheirFailuresAreReported) {
  std::vector<std::pair<int, int>> sizes;
  int quantizer = -1;
  bool framesOk = true, tablesOk = true;
  // The callbacks capture by reference, so changing `framesOk` or `tablesOk` later alters what the
  // next decode is told. The first one records the size before it answers, so a failed request is
  // listed too.
  const FrameHeaderAllocations a{[&](int w, int h) { return sizes.emplace_back(w, h), framesOk; },
                                 [&] { return tablesOk; }, [&](int q) { quantizer = q; }};
  FrameHeaderState s;
  ASSERT_EQ(Decode(s, Frame({}, KeyFields(2, 3, 2, 3, 8)), a).result, 0);
  EXPECT_EQ(quantizer, 30);
  ASSERT_EQ(Decode(s, Frame({}, KeyFields(2, 3, 2, 3, 8)), a).result, 0);
  EXPECT_FALSE(s.scalerReset);
  framesOk = false;
  EXPECT_EQ(Decode(s, Frame({}, KeyFields(4, 3, 4, 3, 8)), a).result, kHeaderFramesFailed);
  EXPECT_EQ(s.codedHeight, 64);  // the new size stays stored
  // Three key frames, two requests: the second frame repeated 48x32 and asked for nothing.
  EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{48, 32}, {48, 64}}));

  tablesOk = false;
  Fields huffman = KeyFields(4, 3, 4, 3, 8);
  // back() is the Huffman flag of KeyFields; setting it makes the decoder ask for the token
  // tables.
  huffman.back().first = 1;
  framesOk = true;
  EXPECT_EQ(Decode(s, Frame({}, huffman), a).result, kHeaderTablesFailed);
  EXPECT_TRUE(s.huffmanTokens);
}

}  // namespace
}  // namespace vp6
