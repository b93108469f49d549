/*
 * Exercises the rate control functions by setting up state and settings by hand, making one call
 * or a short sequence, and comparing the result with figures that can be worked out on paper.
 * RateControlState carries the memory from call to call, so order matters: a key frame is
 * replanned before the next type is planned, and a coded frame updates the buffer before the next
 * drop decision. Fields that a test leaves alone keep their defaults, and several expectations
 * rest on those.
 */
#include "codecs/vp6/FrameRateControl.h"

#include <gtest/gtest.h>

#include "codecs/vp6/QuantizerChoice.h"

namespace vp6 {
namespace {

// Owns one state and one settings object per context. View hands out pointers into both vectors,
// so a view is valid only while this object lives and neither vector is resized; changes made
// through it persist for the next view.
struct Contexts {
  explicit Contexts(int count) : states(static_cast<std::size_t>(count)), settings(static_cast<std::size_t>(count)) {}
  std::vector<RateContext> View() {
    std::vector<RateContext> view;
    for (std::size_t i = 0; i < states.size(); ++i) view.push_back({&states[i], &settings[i]});
    return view;
  }
  std::vector<RateControlState> states;
  std::vector<RateSettings> settings;
};

TEST(FrameRateControl, DropLevelCodesEveryThirdFrame) {
  struct Case {
    int dropLevel;
    std::vector<int> coded;
  };
  const Case cases[] = {{0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, {1, {1, 3, 5, 7, 9}}, {2, {1, 4, 7, 10}}};
  for (const Case& c : cases) {
    Contexts contexts(2);
    for (auto& s : contexts.settings) s.dropLevel = c.dropLevel;
    std::vector<int> coded;
    // SkipFrame is called once per frame, coded or not, because the spacing lives in the states.
    // Level 2 codes frame 1, skips 2 and 3, and codes 4.
    for (int frame = 1; frame <= 10; ++frame)
      if (!SkipFrame(contexts.View())) coded.push_back(frame);
    EXPECT_EQ(coded, c.coded) << "drop level " << c.dropLevel;
  }
}

// The key frames of a clip of `frames` under the frame-type rules (no scene cuts).
std::vector<int> KeyFrames(Contexts& contexts, int frames) {
  std::vector<int> keys;
  for (int frame = 0; frame < frames; ++frame) {
    const auto view = contexts.View();
    const bool key = PlannedFrameType(view) == FrameType::Key || PeriodicKeyDue(view);
    for (RateContext c : view) {
      if (key) {
        c.state->firstFramePending = c.state->keyRequest = false;
        ++c.state->keyFramesCoded;
        // This sets framesSinceKey to 1, so the key frame needs no increment of its own. With a
        // period of 10, frames 1 to 9 raise the count to 10 and frame 10 is key again.
        ReplanFromKeyHistory(*c.state, *c.settings, 40000);
      } else {
        ++c.state->framesSinceKey;
      }
      ++c.state->framesCoded;
    }
    if (key) keys.push_back(frame);
  }
  return keys;
}

TEST(FrameRateControl, PeriodicKeyFramesFollowForceKeyFrameEvery) {
  struct Case {
    bool autoKey;
    std::vector<int> keys;
  };
  // With automatic keys off the period of 10 has no effect, and only the first frame, pending from
  // the start, is key.
  for (const Case& c : {Case{true, {0, 10, 20}}, Case{false, {0}}}) {
    Contexts contexts(1);
    contexts.settings[0].forceKeyFrameEvery = 10;
    contexts.settings[0].autoKeyFrameEnabled = c.autoKey;
    EXPECT_EQ(KeyFrames(contexts, 25), c.keys) << c.autoKey;
  }
}

TEST(FrameRateControl, KeyRequestOfOneContextKeysEveryStream) {
  Contexts contexts(3);
  // A pending first frame would force a key by itself, so it is cleared everywhere to leave the
  // request as the only cause.
  for (auto& s : contexts.states) s.firstFramePending = false;
  EXPECT_EQ(PlannedFrameType(contexts.View()), FrameType::Inter);
  contexts.states[1].keyRequest = true;
  EXPECT_EQ(PlannedFrameType(contexts.View()), FrameType::Key);
}

TEST(FrameRateControl, SceneCutNeedsMoreThanHalfTheVotes) {
  EXPECT_TRUE(Majority({true, true, false}));
  EXPECT_FALSE(Majority({true, false, false}));
  EXPECT_FALSE(Majority({true, false}));
  EXPECT_TRUE(Majority({true}));
}

TEST(FrameRateControl, SceneCutVote) {
  struct Case {
    const char* name;
    FrameErrors errors;
    int framesSinceKey;
    int pass;
    bool vote;
  };
  // 100 macroblocks, threshold 80, minimum distance 4.
  const Case cases[] = {
      {"cut", {1000, 1500, 200, 300, 90, 100}, 10, 0, true},
      {"few intra blocks", {1000, 1500, 200, 300, 80, 100}, 10, 0, false},
      {"too close", {1000, 1500, 200, 300, 90, 100}, 4, 0, false},
      {"intra twice inter", {1000, 2000, 200, 300, 90, 100}, 10, 0, false},
      {"steady errors, intra well above", {1000, 1300, 1000, 1300, 90, 100}, 10, 0, false},
      {"steady errors, intra near inter", {1000, 1100, 1000, 1100, 90, 100}, 10, 0, true},
      {"second pass", {1000, 1500, 200, 300, 90, 100}, 10, 2, false},
  };
  // The rows "few intra blocks" and "too close" sit exactly on their limits, 80 and 4, and get no
  // vote: a value has to exceed its limit.
  for (const Case& c : cases) {
    RateControlState state;
    state.framesSinceKey = c.framesSinceKey;
    RateSettings settings;
    settings.pass = c.pass;
    EXPECT_EQ(SceneCutVote(state, settings, c.errors), c.vote) << c.name;
  }
}

// A higher index costs more bits, so a target of 0 ends at index 0 and an unreachable one at 63.
// SetFrameQuantizer then bounds the proposed index: 63 is cut to highestIndex 50, and 0 is raised
// to currentFloor 12.
TEST(FrameRateControl, QuantizerChoiceAtTheEnds) {
  const BitEstimateTable& inter = InterBitEstimates();
  EXPECT_EQ(ChooseQuantizer(inter, 0, 50000, 300, 1), 0);
  EXPECT_EQ(ChooseQuantizer(inter, 1e12, 50000, 300, 1), 63);
  RateControlState state;
  RateSettings settings;
  settings.highestIndex = 50;
  EXPECT_EQ(SetFrameQuantizer(state, settings, false, 63, {}), 50);
  state.currentFloor = 12;
  EXPECT_EQ(SetFrameQuantizer(state, settings, false, 0, {}), 12);
}

TEST(FrameRateControl, QuantizerChoiceTakesTheCloserNeighbour) {
  const BitEstimateTable& table = InterBitEstimates();
  const double e = 40000;
  const int m = 100;
  const double at20 = EstimatedMacroblockBits(table[20], e, m, 1) * m;
  const double at21 = EstimatedMacroblockBits(table[21], e, m, 1) * m;
  EXPECT_EQ(ChooseQuantizer(table, at20 + (at21 - at20) * 0.4, e, m, 1), 20);
  EXPECT_EQ(ChooseQuantizer(table, at20 + (at21 - at20) * 0.6, e, m, 1), 21);
  // A larger correction factor makes every estimate bigger, so the same target takes a coarser index.
  EXPECT_LT(ChooseQuantizer(table, at20, e, m, 2), 20);
}

TEST(FrameRateControl, BitEstimateTablesRiseWithTheIndex) {
  EXPECT_DOUBLE_EQ(InterBitEstimates()[0].slope, 0.00115);
  EXPECT_DOUBLE_EQ(InterBitEstimates()[32].intercept, 529.2);
  EXPECT_NEAR(InterBitEstimates()[63].intercept, 210301.8, 1e-6);
  EXPECT_DOUBLE_EQ(KeyBitEstimates()[0].intercept, 2288.8);
  for (const BitEstimateTable* table : {&InterBitEstimates(), &KeyBitEstimates()})
    for (int i = 1; i < 64; ++i) {
      EXPECT_GT((*table)[i].slope, (*table)[i - 1].slope) << i;
      EXPECT_GT((*table)[i].intercept, (*table)[i - 1].intercept) << i;
    }
}

TEST(FrameRateControl, FixedQuantizerOnKeyAndGoldenFrames) {
  struct Case {
    const char* name;
    bool key;
    int framesSinceKey;
    QuantizerMotion motion;
    int expected;
    bool golden;
  };
  const QuantizerMotion moving{60, 30, 8, 20};
  const Case cases[] = {
      {"key", true, 3, {}, 46, false},
      {"periodic key halves the offset", true, 10, {}, 38, false},
      {"inter", false, 3, {}, 30, false},
      {"inter with motion refreshes golden", false, 3, moving, 30 + 23, true},
      {"large vectors", false, 3, {60, 30, 17, 20}, 30, false},
  };
  // The proposed index is 0 throughout, so the results come from the fixed 30: a key adds 16, a
  // key at the full period of 10 adds 8, and motion that refreshes golden adds 23. A third motion
  // value of 17 instead of 8 stops both the raise and the refresh.
  for (const Case& c : cases) {
    RateControlState state;
    state.framesSinceKey = c.framesSinceKey;
    RateSettings settings;
    settings.fixedQuantizer = 30;
    settings.forceKeyFrameEvery = 10;
    EXPECT_EQ(SetFrameQuantizer(state, settings, c.key, 0, c.motion), c.expected) << c.name;
    EXPECT_EQ(state.goldenRefresh, c.golden) << c.name;
  }
}

TEST(FrameRateControl, KeyFrameQuantizerWithoutFixedQuantizer) {
  RateControlState state;
  RateSettings settings;
  // Without a fixed index, a key frame's 10 comes back as 20 and its 63 as 60. The second pass
  // below leaves 63 alone and shortens the golden interval from 8 to 4.
  EXPECT_EQ(SetFrameQuantizer(state, settings, true, 10, {}), 20);
  EXPECT_EQ(SetFrameQuantizer(state, settings, true, 63, {}), 60);
  EXPECT_EQ(state.goldenInterval, 8);
  EXPECT_EQ(state.goldenCountdown, 8);
  EXPECT_EQ(state.averageVectorSize, 6);
  settings.pass = 2;
  EXPECT_EQ(SetFrameQuantizer(state, settings, true, 63, {}), 63);
  EXPECT_EQ(state.goldenInterval, 4);
}

TEST(FrameRateControl, CorrectionFactorFollowsTheSizeRatio) {
  struct Case {
    double bits;
    int quantizer, floor;
    double expected;
  };
  // Target 1000 bits: 150 % is +12 %, 400 % is +25 % (capped), 50 % is -12 %, 10 % is -20 %.
  const Case cases[] = {{1500, 30, 10, 1.12}, {4000, 30, 10, 1.25}, {1500, 10, 10, 1.0},
                        {500, 30, 10, 0.88},  {100, 30, 10, 0.8},   {1005, 30, 10, 1.0}};
  // The results fit a quarter of the deviation in whole percent: 50 / 4 gives 12, and -90 / 4
  // would give -22 but stops at -20. The factor stays at 1 for an oversized frame whose quantizer
  // is already at the floor, and for a frame only 0.5 % off.
  for (const Case& c : cases) {
    RateControlState state;
    state.frameTarget = 1000;
    state.frameQuantizer = c.quantizer;
    state.currentFloor = c.floor;
    UpdateCorrectionFactor(state, RateSettings{}, c.bits);
    EXPECT_NEAR(state.interCorrection, c.expected, 1e-12) << c.bits;
  }
}

TEST(FrameRateControl, BufferModelAndDrops) {
  RateControlState state;
  RateSettings settings;
  settings.allowDropFrames = true;
  settings.optimalBuffer = 50000;
  settings.maximumBuffer = 100000;
  settings.maxAllowedDatarate = 100;
  state.averageFrameBits = 10000;
  state.frameTarget = 10000;
  // A coded frame adds averageFrameBits and takes away its own size: 40000 + 10000 - 50000 = 0.
  // Five times the target allows 5 - 1 = 4 drops, and 50000 bits are 6250 bytes.
  state.bufferLevel = state.secondLevel = 40000;
  UpdateBufferModel(state, settings, false, 50000);  // five times its target
  EXPECT_EQ(state.bufferLevel, 0);
  EXPECT_EQ(state.secondLevel, 0);
  EXPECT_TRUE(state.dropThisFrame);
  EXPECT_EQ(state.allowedDrops, 4);
  EXPECT_EQ(state.totalBytes, 6250);
  EXPECT_TRUE(WantsDrop(state, settings));
  DropFrame(state, settings);
  EXPECT_EQ(state.bufferLevel, 10000);
  EXPECT_EQ(state.consecutiveDrops, 1);
  // Below the drop mark the allowed run of drops restarts after every coded frame.
  settings.dropMark = 30000;
  state.frameTarget = 20000;
  UpdateBufferModel(state, settings, false, 20000);
  EXPECT_EQ(state.consecutiveDrops, 0);
  EXPECT_FALSE(state.dropThisFrame);
  EXPECT_EQ(state.allowedDrops, 1);
  state.bufferLevel = 20000;
  EXPECT_TRUE(WantsDrop(state, settings));
  DropFrame(state, settings);
  // The drop itself added 10000 bits. Putting the level back below the mark leaves the spent run
  // as the only reason to refuse.
  state.bufferLevel = 20000;
  EXPECT_FALSE(WantsDrop(state, settings));  // the run of one is used up
  // 95000 + 10000 - 0 would be 105000, so the cap takes effect, and the level kept for the key
  // frame is the capped one.
  state.bufferLevel = 95000;
  UpdateBufferModel(state, settings, true, 0);
  EXPECT_EQ(state.bufferLevel, 100000);  // at most the maximum buffer
  EXPECT_EQ(state.levelAfterKey, 100000);
}

TEST(FrameRateControl, KeyHistoryReplansTheInterTarget) {
  // Keys of 40000 bits every 10 frames at 300 kbit/s and 30 fps. The weights (the average and
  // 1..5) add up to 16 over 15, so S = 40000 x 16 / 15 and I = 10 x 16 / 15.
  RateControlState state;
  RateSettings settings;
  state.keySizes.fill(40000);
  state.keyIntervals.fill(10);
  state.keyFramesCoded = 1;
  state.framesSinceKey = 10;
  state.framesCoded = 9;
  ReplanFromKeyHistory(state, settings, 40000);
  // Planned over 100 seconds, or 3000 frames: size is about 42666.7 bits and b is 281.25 key
  // frames, together 12,000,000 of the 30,000,000 bits. The other 2718.75 frames share the rest,
  // about 6620.7 bits each.
  const double size = 40000.0 * 16 / 15, b = 3000 / (10.0 * 16 / 15);
  EXPECT_NEAR(state.interFrameTarget, (300000.0 * 100 - b * size) / (3000 - b), 1e-6);
  EXPECT_EQ(state.framesSinceKey, 1);
}

TEST(FrameRateControl, SmoothedQuantizer) {
  RateControlState state;
  state.frameQuantizer = 40;
  UpdateSmoothedQuantizer(state, true);
  EXPECT_EQ(state.smoothedQuantizer, 40);
  state.frameQuantizer = 20;
  UpdateSmoothedQuantizer(state, false);
  // A key frame replaces the average outright, while an inter frame counts for a quarter: (20 + 3
  // x 40 + 2) / 4 = 35 in integer division.
  EXPECT_EQ(state.smoothedQuantizer, (20 + 120 + 2) / 4);
}

}  // namespace
}  // namespace vp6
