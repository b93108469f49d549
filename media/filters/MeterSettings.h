#pragma once
// The drawing settings of one level-meter channel: 13 fields of 32 bits, numbered as the level
// meter's settings interface refers to them. Colours are 0x00BBGGRR (red in the low byte).
#include <cstdint>

namespace ryxds {

using MeterColour = uint32_t;

struct MeterSettings {
  float scaleBottom = -40.0f;  // dB at the unlit end; negative
  float zoneBoundary1 = -12.0f;
  float zoneBoundary2 = -6.0f;
  float scaleTop = 0.0f;  // stored and reported, not drawn
  uint32_t flags = 0;
  MeterColour background = 0x000000;
  MeterColour zone1 = 0xFFFFFF;
  MeterColour zone2 = 0xFFFFFF;
  MeterColour zone3 = 0xFFFFFF;
  MeterColour gap = 0x000000;  // the last position of every segment
  int32_t segmentLength = 4;
  int32_t meterWidth = 96;
  int32_t meterHeight = 96;
};
static_assert(sizeof(MeterSettings) == 52);

// Flags.
inline constexpr uint32_t kMeterZoneMode = 0x0F;  // 1, 2 or 3 zones
inline constexpr uint32_t kMeterVertical = 0x10;
inline constexpr uint32_t kMeterHorizontal = 0x20;
inline constexpr uint32_t kMeterReversed = 0x40;
inline constexpr uint32_t kMeterGradient = 0x80;
inline constexpr uint32_t kMeterSegmented = 0x100;

// What a channel derives from its settings whenever they are applied.
struct MeterScale {
  float factor = 0;   // 20 / scale bottom
  float silence = 0;  // 10^(scale bottom / 20): peaks below it light nothing

  static MeterScale From(const MeterSettings& settings);
  // The bar's fill fraction for a peak given as a fraction of full scale.
  float FillFraction(float peak) const;
};

}  // namespace ryxds
