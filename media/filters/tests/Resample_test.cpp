// The resampling core: the rate table, the start phase and delay, exact output counts over calls
// of odd sizes, both ways of counting, and the blended rows' wrap against a plain reference.
#include "media/filters/Resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kOrder = 29;  // as the resampler filter uses

// Hands back an engine that has processed nothing yet, so a test can still change its rates and
// order.
Resample Engine(int in, int out) {
  Resample engine;
  engine.SetIntegerRates(in, out);
  engine.SetOrder(kOrder);
  return engine;
}

std::vector<float> Noise(int count, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(-20000.0f, 20000.0f);
  std::vector<float> samples(static_cast<size_t>(count));
  for (float& sample : samples) sample = value(random);
  return samples;
}

// Feeds `input` in calls of the given sizes (cycled), counting by inputs.
std::vector<float> ByInputs(Resample& engine, const std::vector<float>& input, const std::vector<int>& sizes) {
  std::vector<float> output;
  size_t taken = 0;
  for (size_t call = 0; taken < input.size(); ++call) {
    // The last call is cut to what is left. The sizes need at least one positive entry, or `taken`
    // would never advance.
    const int n = std::min<int>(sizes[call % sizes.size()], static_cast<int>(input.size() - taken));
    // MaxOutput is an upper bound for n inputs, not the exact count, so only the `written` samples
    // are kept.
    std::vector<float> part(static_cast<size_t>(engine.MaxOutput(n)));
    const int written = engine.ProcessInput(&input[taken], part.data(), n);
    EXPECT_LE(written, static_cast<int>(part.size()));
    output.insert(output.end(), part.begin(), part.begin() + written);
    taken += static_cast<size_t>(n);
  }
  return output;
}

// With g the greatest common divisor of the rates, tables is out / g and step is in / g: 48000 to
// 44100 has g = 300, giving 147 and 160. 44100 to 44101 has g = 1 and stops at 1000 tables, so its
// step is fractional, about 999.977. The delay is the 14 inputs on one side of the middle tap
// counted in outputs and rounded down: 14 * 147 / 160 = 12.86 gives 12.
struct RateCase {
  int in, out;
  int tables;
  double step;
  int delay;
};

TEST(Resample, RatesGiveTablesStepAndDelay) {
  const RateCase cases[] = {
      {48000, 44100, 147, 160, 12},
      {44100, 48000, 160, 147, 15},
      {32000, 44100, 441, 320, 19},
      {44100, 22050, 1, 2, 7},
      {11025, 44100, 4, 1, 56},
      {44100, 44101, 1000, 1000.0 * 44100 / 44101, 14},
  };
  for (const RateCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.in) + " to " + std::to_string(c.out));
    Resample engine = Engine(c.in, c.out);
    EXPECT_EQ(engine.NumTables(), c.tables);
    EXPECT_DOUBLE_EQ(engine.Step(), c.step);
    EXPECT_EQ(engine.GetDelay(), c.delay);
    EXPECT_EQ(engine.RowSize(), 32);
    // The whole part of the remainder picks a row, so it has to stay below the number of tables.
    EXPECT_GE(engine.Remainder(), 0);
    EXPECT_LT(engine.Remainder(), c.tables);
  }
}

// The phase is what the whole-output delay leaves over: 14 inputs * 147 tables = 2058 = 12 * 160 +
// 138. The advance is 138 / 147 = 0.9388 of an input, below 1, so the first output already falls
// on the first input.
TEST(Resample, FortyEightToFortyFourStartsAtPhase138) {
  Resample engine = Engine(48000, 44100);
  EXPECT_NEAR(engine.Remainder(), 138, 1e-12 * 160 + 1e-9);
  EXPECT_NEAR(engine.Advance(), 0.9388, 5e-5);
  float first = 1000, out[4] = {};
  EXPECT_EQ(engine.ProcessInput(&first, out, 1), 1) << "the very first input yields an output";
}

// An even order drops to the odd number below it, which has a middle tap; only then is the row
// length rounded up, so 8 becomes 7 and its row is 8 long.
TEST(Resample, OrderIsOddAndRowsAreRoundedToEight) {
  const int cases[][3] = {{29, 29, 32}, {30, 29, 32}, {8, 7, 8}, {255, 255, 256}, {1, 1, 8}};
  for (const auto& c : cases) {
    Resample engine;
    engine.SetOrder(c[0]);
    EXPECT_EQ(engine.FilterOrder(), c[1]) << c[0];
    EXPECT_EQ(engine.RowSize(), c[2]) << c[0];
  }
}

TEST(Resample, GcdAndBessel) {
  EXPECT_EQ(Gcd(48000, 44100), 300);
  EXPECT_EQ(Gcd(44100, 44101), 1);
  EXPECT_EQ(Gcd(0, 7), 7);
  EXPECT_EQ(Gcd(12, 12), 12);
  EXPECT_DOUBLE_EQ(BesselI0(0), 1.0);
  // Known values of the modified Bessel function I0; the tolerance is wider at 5, where the value
  // itself is larger.
  EXPECT_NEAR(BesselI0(1), 1.2660658777520082, 1e-14);
  EXPECT_NEAR(BesselI0(2), 2.2795853023360673, 1e-14);
  EXPECT_NEAR(BesselI0(5), 27.239871823604442, 1e-11);
}

// Exact equality: with no delay and no filtering, not even the last bit of a sample may change.
TEST(Resample, EqualRatesCopy) {
  Resample engine = Engine(44100, 44100);
  EXPECT_EQ(engine.GetDelay(), 0);
  const std::vector<float> input = Noise(77, 1);
  std::vector<float> output(77);
  EXPECT_EQ(engine.ProcessInput(input.data(), output.data(), 77), 77);
  EXPECT_EQ(output, input);
}

TEST(Resample, NothingIsFilteredBeforeRatesAreSet) {
  Resample engine;
  float in[8] = {1, 2, 3, 4, 5, 6, 7, 8}, out[16] = {};
  EXPECT_EQ(engine.ProcessInput(in, out, 8), 0);
  EXPECT_EQ(engine.ProcessInput(nullptr, out, 8), 0);
}

TEST(Resample, ConstantSettlesToItself) {
  const int rates[][2] = {{48000, 44100}, {44100, 48000}, {32000, 44100}, {11025, 44100}, {44100, 22050}, {44100, 44101}};
  for (const auto& r : rates) {
    SCOPED_TRACE(std::to_string(r[0]) + " to " + std::to_string(r[1]));
    Resample engine = Engine(r[0], r[1]);
    const std::vector<float> ones(4000, 1.0f);
    const std::vector<float> output = ByInputs(engine, ones, {4000});
    ASSERT_GT(output.size(), 1000u);
    // The first half is skipped because the window still holds the silence from before the stream.
    // The tolerance leaves room for rows whose taps do not sum to exactly 1.
    for (size_t i = output.size() / 2; i < output.size(); ++i) ASSERT_NEAR(output[i], 1.0f, 2e-3) << i;
  }
}

TEST(Resample, RatesAndOrderFreezeAtTheFirstProcess) {
  Resample engine = Engine(48000, 44100);
  float in = 1, out[4];
  engine.ProcessInput(&in, out, 1);
  engine.SetRates(44100, 48000, true);
  engine.SetOrder(101);
  EXPECT_EQ(engine.NumTables(), 147);
  EXPECT_EQ(engine.FilterOrder(), kOrder);
  // 48000 * 147 / 160 is 44100, plus 2 spare. The reversed rates would need more than 52,000, so
  // this shows that the old ones still hold.
  EXPECT_EQ(engine.MaxOutput(48000), 44102);
}

// Odd call sizes must neither lose nor add an output: 48,000 inputs give exactly 44,100.
TEST(Resample, CountingByInputsIsExactOverOddCalls) {
  // Only the rates matter here; the zeros fill fields this test does not read.
  const RateCase cases[] = {{48000, 44100, 0, 0, 0}, {44100, 48000, 0, 0, 0}, {32000, 44100, 0, 0, 0},
                            {44100, 44101, 0, 0, 0}};
  for (const RateCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.in) + " to " + std::to_string(c.out));
    const std::vector<float> input = Noise(c.in, 2);
    Resample whole = Engine(c.in, c.out);
    Resample pieces = Engine(c.in, c.out);
    const std::vector<float> once = ByInputs(whole, input, {c.in});
    // Calls of 1, 2 and 7 inputs are shorter than the 29-tap window, so history and phase must
    // carry over between calls for the streams to match bit for bit.
    const std::vector<float> split = ByInputs(pieces, input, {1, 7, 333, 2, 1023, 58});
    EXPECT_EQ(static_cast<int>(once.size()), c.out);
    EXPECT_EQ(split, once);
  }
}

// Counting by outputs hands out the same stream, in calls of any output size.
TEST(Resample, CountingByOutputsGivesTheSameStream) {
  for (const auto& r : {std::pair{48000, 44100}, std::pair{11025, 44100}, std::pair{44100, 44101}}) {
    SCOPED_TRACE(std::to_string(r.first) + " to " + std::to_string(r.second));
    const std::vector<float> input = Noise(20000, 3);
    Resample reference = Engine(r.first, r.second);
    const std::vector<float> expected = ByInputs(reference, input, {20000});
    Resample engine = Engine(r.first, r.second);
    std::vector<float> output;
    size_t taken = 0;
    const int sizes[] = {5, 1, 128, 77, 1000};
    // The largest call asks for 1000 outputs, so stopping within 1000 of the end keeps every
    // request inside what the input can supply; Process is not told where the input ends.
    for (int call = 0; output.size() + 1000 < expected.size(); ++call) {
      const int n = sizes[call % 5];
      std::vector<float> part(static_cast<size_t>(n));
      // Counting by outputs, n is the number of samples to write and the return value is the
      // number of inputs used up.
      taken += static_cast<size_t>(engine.Process(&input[taken], part.data(), n, true));
      output.insert(output.end(), part.begin(), part.end());
    }
    ASSERT_LE(taken, input.size());
    ASSERT_LE(output.size(), expected.size());
    EXPECT_EQ(output, std::vector<float>(expected.begin(), expected.begin() + static_cast<long>(output.size())));
  }
}

// A plain reference over the whole input: output j is the row of its phase against the N inputs
// ending at the input it falls on; blended with the next row, which at the wrap is row 0 against
// the window one input on, ending with the true next input.
std::vector<double> Reference(const Resample& engine, const std::vector<float>& input, std::vector<bool>* wraps) {
  const int n = engine.FilterOrder();
  const int tables = engine.NumTables();
  // Silence before the stream: input i sits at x[i + n - 1], so the window of the first input is n
  // - 1 zeros and that input.
  std::vector<double> x(static_cast<size_t>(n - 1), 0.0);
  x.insert(x.end(), input.begin(), input.end());
  const auto dot = [&](int row, size_t newest) {
    long double sum = 0;
    for (int m = 0; m < n; ++m) sum += static_cast<long double>(engine.Row(row)[m]) * x[newest + 1 - n + m];
    return static_cast<double>(sum);
  };
  std::vector<double> output;
  // Taken from the engine, so this must run before the engine processes anything and moves its
  // phase.
  double remainder = engine.Remainder(), advance = engine.Advance();
  // The last input is left out because a wrap there would need the input after it; the engine may
  // therefore return more outputs than this.
  for (size_t i = 0; i + 1 < input.size(); ++i) {
    const size_t newest = i + n - 1;
    while (advance < 1) {
      const int k = static_cast<int>(remainder);
      const double f = std::fmod(remainder, 1.0);
      const bool wrap = k + 1 == tables;
      const double second = wrap ? dot(0, newest + 1) : dot(k + 1, newest);
      output.push_back((1 - f) * dot(k, newest) + f * second);
      wraps->push_back(wrap);
      // The advance needs the old remainder, so it comes first. With 1000 tables and step 999.977,
      // a remainder of 0.01 gives an advance of 0.99999: a second output on the same input, now at
      // row 999, which wraps.
      advance = (remainder + engine.Step()) / tables;
      remainder = std::fmod(remainder + engine.Step(), tables);
    }
    advance -= 1;
  }
  return output;
}

// Order 7: its window edge is large enough that a stale sample at the wrap shows.
TEST(Resample, BlendedRowsWrapOntoTheTrueNextInput) {
  Resample engine;
  engine.SetIntegerRates(44100, 44101);
  engine.SetOrder(7);
  engine.Init();
  const std::vector<float> input = Noise(30000, 4);
  std::vector<bool> wraps;
  const std::vector<double> expected = Reference(engine, input, &wraps);
  const std::vector<float> output = ByInputs(engine, input, {441, 1, 3000, 17});
  ASSERT_GE(output.size(), expected.size());
  int wrapCount = 0;
  for (size_t j = 0; j < expected.size(); ++j) {
    // Near 20000 adjacent floats are about 0.002 apart, so this allows only a few units of
    // rounding.
    ASSERT_NEAR(output[j], expected[j], 1e-2) << "output " << j << (wraps[j] ? " at a wrap" : "");
    wrapCount += wraps[j];
  }
  // Guards against a run that meets no wraps. The remainder falls by about 0.0227 per output, so
  // one pass through the last row lasts some 44 outputs.
  EXPECT_GT(wrapCount, 20);
}

}  // namespace
