/*
 * Keeps a list of format code and converter pairs and answers lookups from it. A static
 * initialiser fills the shared registry with the SIMD or the plain set, depending on what
 * GetSimdSupport reports. Registration appends and lookup scans from the front, so an earlier pair
 * wins over a later one with the same code. One mutex guards the slots, the count and the reset
 * flag.
 */
#include "ColorConverterRegistry.h"

#include <algorithm>
#include <utility>

#include "ColorTables.h"
#include "CpuFeatures.h"
#include "OutputConverters.h"

namespace ryxds {

namespace {

using Registration = std::pair<ColorFormatCode, OutputConverter>;

// The planar copies serve both sets.
#ifdef LV_COLOR_SIMD
constexpr Registration kSimdConverters[] = {
    {kColorYV12, PlanarToYv12_C},       {kColorI420, PlanarToI420_C},       {kColorUYVY, PlanarToUyvy_MMX},
    {kColorYUY2, PlanarToYuy2_MMX},     {kColorRGB555, PlanarToRgb555_MMX}, {kColorRGB565, PlanarToRgb565_MMX},
    {kColorRGB24, PlanarToRgb24_MMX},   {kColorRGB32, PlanarToRgb32_MMX},   {kColorYVYU, PlanarToYvyu_MMX},
};
#endif
constexpr Registration kPlainConverters[] = {
    {kColorUYVY, PlanarToUyvy_C},   {kColorYUY2, PlanarToYuy2_C},   {kColorRGB555, PlanarToRgb555_C},
    {kColorRGB565, PlanarToRgb565_C}, {kColorRGB24, PlanarToRgb24_C}, {kColorRGB32, PlanarToRgb32_C},
    {kColorYV12, PlanarToYv12_C},   {kColorI420, PlanarToI420_C},   {kColorYVYU, PlanarToYvyu_C},
};

[[maybe_unused]] const bool g_registeredAtStart = (RegisterColorConverters(), true);

}  // namespace

int ColorConverterRegistry::Register(ColorFormatCode code, OutputConverter routine) {
  std::lock_guard lock(mutex_);
  // The first registration clears the slots; until then count_ is 0, so Find reads none of them.
  if (needsReset_) {
    needsReset_ = false;
    count_ = 0;
    std::fill(std::begin(slots_), std::end(slots_), kFreeSlot);
  }
  if (count_ == kSlots) {
    return -1;
  }
  slots_[count_++] = {code, routine};
  return 0;
}

OutputConverter ColorConverterRegistry::Find(ColorFormatCode code) const {
  std::lock_guard lock(mutex_);
  for (int i = 0; i < count_; ++i) {
    if (slots_[i].code == code) {
      return slots_[i].routine;
    }
  }
  return nullptr;
}

int ColorConverterRegistry::Count() const {
  std::lock_guard lock(mutex_);
  return count_;
}

// Built on first use, so the static initialiser above can register into it whatever order other
// initialisers run in.
ColorConverterRegistry& TheColorConverterRegistry() {
  static ColorConverterRegistry registry;
  return registry;
}

int RegisterColorConverter(ColorFormatCode code, OutputConverter routine) {
  return TheColorConverterRegistry().Register(code, routine);
}

OutputConverter FindColorConverter(ColorFormatCode code) {
  return TheColorConverterRegistry().Find(code);
}

void RegisterColorConverters(ColorConverterRegistry& registry) {
  int mmx = 0, sse = 0, sse2 = 0;
  GetSimdSupport(&mmx, &sse, &sse2);
  // The result is unused; the call builds the tables here, so a later conversion finds them ready.
  GetColorTables();
  // Each set holds nine pairs, so three calls fill 27 slots; a fourth stores five more and its
  // last four are refused.
  const auto registerAll = [&registry](const auto& set) {
    for (const auto& [code, routine] : set) {
      registry.Register(code, routine);  // a full registry refuses silently
    }
  };
#ifdef LV_COLOR_SIMD
  if (mmx) {
    registerAll(kSimdConverters);
    return;
  }
#endif
  registerAll(kPlainConverters);
}

void RegisterColorConverters() {
  RegisterColorConverters(TheColorConverterRegistry());
}

}  // namespace ryxds
