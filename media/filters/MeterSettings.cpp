/*
 * Converts a peak to a fill fraction on a decibel scale, using two numbers derived once from the
 * settings.
 */
#include "media/filters/MeterSettings.h"

#include <cmath>

namespace ryxds {

MeterScale MeterScale::From(const MeterSettings& settings) {
  MeterScale scale;
  scale.factor = 20.0f / settings.scaleBottom;
  scale.silence = std::pow(10.0f, 1.0f / scale.factor);
  return scale;
}

float MeterScale::FillFraction(float peak) const {
  // This also keeps a peak of 0 away from the logarithm.
  if (peak < silence) return 0;
  // A bottom of -40 gives factor -0.5 and silence 0.01; a peak of 0.1 then fills 1 - 0.5 = 0.5.
  const float fraction = 1 - std::log10(peak) * factor;
  return fraction < 0 ? 0 : fraction;
}

}  // namespace ryxds
