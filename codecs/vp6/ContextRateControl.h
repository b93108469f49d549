#pragma once
// What the rate control between frames keeps for one stream: its state, the working parameters
// it reads, its statistics files and its noise filter.

#include <memory>
#include <string>
#include <vector>

#include "codecs/vp6/FramePlanning.h"
#include "codecs/vp6/RateControlState.h"
#include "codecs/vp6/TemporalNoiseFilter.h"
#include "codecs/vp6/TwoPassStatistics.h"

namespace vp6 {

struct ContextRateControl {
  RateControlState state;
  RateSettings settings;
  TwoPassStatistics statistics;
  TemporalNoiseFilter noise;
  // The frame's prediction error: the analysis pass's for inter frames, else the one that gives the
  // last frame's size through the bit estimate; and its intra error.
  double frameError = 0;
  double intraError = 0;
  double previousInterError = 0;  // of the last inter frame, for the scene-cut vote
  double previousIntraError = 0;
  FrameMotion lastMotion;          // the last inter frame's modes and vectors
  int goldenPercent = 0;           // of the last inter frame's macroblocks
  bool plannedGolden = false;      // the second pass marked this frame golden
  double plannedGoldenTarget = 0;
  // In the second pass the floor comes from the statistics (their opening, then each section) in
  // place of the configured one; -1 until they set it.
  int secondPassFloor = -1;
};

using ContextRateControls = std::vector<std::unique_ptr<ContextRateControl>>;

}  // namespace vp6
