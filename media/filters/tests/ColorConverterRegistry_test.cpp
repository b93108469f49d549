/*
 * Checks the table that maps colour codes to output converters. Local registries show lookup
 * order, capacity and the routines each SIMD mode registers; the process-wide registry is then
 * read as it stands and while another thread registers into it. The SIMD override is process
 * state, so the fixture resets it after each of its tests.
 */
#include "media/filters/ColorConverterRegistry.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "media/filters/CpuFeatures.h"
#include "media/filters/OutputConverters.h"

namespace ryxds {
namespace {

// Every code the conversion filter may ask for.
constexpr ColorFormatCode kFilterCodes[] = {kColorYV12,   kColorI420,   kColorUYVY,  kColorYUY2, kColorYVYU,
                                            kColorRGB555, kColorRGB565, kColorRGB24, kColorRGB32};

// Two distinct functions, so the address a lookup returns tells which registration won. The tests
// do not call them.
void Dummy(std::uint8_t*, int, const ConversionFrame*) {}
void Other(std::uint8_t*, int, const ConversionFrame*) {}

TEST(ColorConverterRegistry, FirstMatchWinsAndUnknownCodesFindNothing) {
  ColorConverterRegistry r;
  EXPECT_EQ(r.Find(kColorRGB24), nullptr);
  EXPECT_EQ(r.Register(kColorRGB24, Dummy), 0);
  // A duplicate code is accepted with 0, not refused, but it does not replace the earlier
  // converter.
  EXPECT_EQ(r.Register(kColorRGB24, Other), 0);
  EXPECT_EQ(r.Find(kColorRGB24), Dummy);
  EXPECT_EQ(r.Find(kColorRGB32), nullptr);
  EXPECT_EQ(r.Find(0xFFFFFFFF), nullptr);  // the free slots' code
}

TEST(ColorConverterRegistry, RefusesRegistrationsBeyondTheLastSlot) {
  ColorConverterRegistry r;
  // Codes 0 to 31 take the slots. The next registration returns -1 and must leave both the count
  // and the lookups as they were.
  for (int i = 0; i < ColorConverterRegistry::kSlots; ++i) {
    EXPECT_EQ(r.Register(static_cast<ColorFormatCode>(i), Dummy), 0);
  }
  EXPECT_EQ(r.Register(1000, Other), -1);
  EXPECT_EQ(r.Count(), 32);
  EXPECT_EQ(r.Find(1000), nullptr);
}

class RegisterColorConvertersTest : public ::testing::Test {
 protected:
  void TearDown() override { OverrideSimdSupport(SimdMode::Environment); }
};

TEST_F(RegisterColorConvertersTest, EachSetServesEveryFilterCode) {
  struct Case {
    SimdMode mode;
    std::vector<std::pair<ColorFormatCode, OutputConverter>> members;
  };
  // Only some codes are pinned to an exact routine; the rest just have to be found. YV12 expects
  // the plain routine in the SIMD set as well.
  const Case cases[] = {
      {SimdMode::Plain,
       {{kColorRGB24, PlanarToRgb24_C}, {kColorYUY2, PlanarToYuy2_C}, {kColorYVYU, PlanarToYvyu_C},
        {kColorYV12, PlanarToYv12_C}, {kColorI420, PlanarToI420_C}}},
#ifdef LV_COLOR_SIMD
      {SimdMode::Auto,
       {{kColorRGB32, PlanarToRgb32_MMX}, {kColorUYVY, PlanarToUyvy_MMX}, {kColorYVYU, PlanarToYvyu_MMX},
        {kColorYV12, PlanarToYv12_C}}},
#endif
  };
  for (const Case& c : cases) {
    OverrideSimdSupport(c.mode);
    ColorConverterRegistry r;
    RegisterColorConverters(r);
    for (ColorFormatCode code : kFilterCodes) {
      EXPECT_NE(r.Find(code), nullptr) << std::hex << code;
    }
    for (const auto& [code, member] : c.members) {
      EXPECT_EQ(r.Find(code), member) << std::hex << code;
    }
  }
}

// Repeated calls append the same pairs until the registry is full; lookups keep the first set.
TEST_F(RegisterColorConvertersTest, RepeatedCallsFillUpAndThenAddNothing) {
  for (const SimdMode mode : {SimdMode::Plain, SimdMode::Auto}) {
    OverrideSimdSupport(mode);
    ColorConverterRegistry r;
    RegisterColorConverters(r);
    const int perCall = r.Count();
    EXPECT_EQ(perCall, 9);
    std::vector<OutputConverter> first;
    for (ColorFormatCode code : kFilterCodes) first.push_back(r.Find(code));
    for (int call = 2; call <= 5; ++call) {
      RegisterColorConverters(r);
      // At nine pairs a call the count goes 18, 27, 32, 32: the fourth call has room for five of
      // its nine.
      EXPECT_EQ(r.Count(), std::min(perCall * call, 32));
    }
    for (std::size_t k = 0; k < first.size(); ++k) EXPECT_EQ(r.Find(kFilterCodes[k]), first[k]);
  }
}

TEST(ProcessColorConverters, FilledAtProgramStart) {
  // Nothing is registered in this test, so the process-wide lookup has to answer for each code by
  // itself.
  for (ColorFormatCode code : kFilterCodes) {
    EXPECT_NE(FindColorConverter(code), nullptr) << std::hex << code;
  }
}

// A codec load registering again while streaming threads look converters up.
TEST(ProcessColorConverters, LookupsDuringRegistrationStayValid) {
  // Read before the loader starts, so every reader compares with a value fixed in advance.
  const OutputConverter rgb24 = FindColorConverter(kColorRGB24);
  std::thread loader([] {
    // Eight calls offer 72 pairs for 32 slots, so the registry is sure to be full at the end,
    // whatever it held before.
    for (int i = 0; i < 8; ++i) RegisterColorConverters();
  });
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([rgb24] {
      for (int i = 0; i < 2000; ++i) ASSERT_EQ(FindColorConverter(kColorRGB24), rgb24);
    });
  }
  loader.join();
  for (auto& r : readers) r.join();
  EXPECT_EQ(TheColorConverterRegistry().Count(), 32);
}

}  // namespace
}  // namespace ryxds
