#pragma once
// What the rate control between frames keeps for one stream: its state, the working parameters
// it reads, its statistics files and its noise filter.

#include <memory>
#include <string>
#include <vector>

#include "codecs/vp6/RateControlState.h"
#include "codecs/vp6/TemporalNoiseFilter.h"
#include "codecs/vp6/TwoPassStatistics.h"

namespace vp6 {

struct ContextRateControl {
  RateControlState state;
  RateSettings settings;
  TwoPassStatistics statistics;
  TemporalNoiseFilter noise;
  double frameError = 0;  // of the last frame, from its size through the bit estimate
};

using ContextRateControls = std::vector<std::unique_ptr<ContextRateControl>>;

}  // namespace vp6
