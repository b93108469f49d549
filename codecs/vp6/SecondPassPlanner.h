#pragma once
// Second-pass planning before each frame: reads the frame's first-pass row, cuts the clip into
// sections that start with a key frame, gives each section its rate and quantizer floor, and
// plans golden-frame boosts inside a section. The file position is always restored.

#include "codecs/vp6/TwoPassStatistics.h"

namespace vp6 {

// The context's settings and state the planning reads.
struct SecondPassInputs {
  int macroblocks = 1;
  double frameRate = 30;
  double bitRate = 0;  // bits per second
  int autoKeyFrameThreshold = 80;
  int minimumDistanceToKeyFrame = 4;
  int forceKeyFrameEvery = 360;
  int twoPassVbrBias = 0;
  int twoPassVbrMinSection = 0;    // percent of the bit rate
  int twoPassVbrMaxSection = 400;  // percent of the bit rate
  bool twoPassVbr = false;
  int maxAllowedDatarate = 100;
  double bufferLevel = 0;
  double optimalBuffer = 0;
  double maximumBuffer = 0;
  int lastQuantizer = 0;
  bool goldenCountdownRunning = false;
  int goldenInterval = 8;
  int averageVectorSize = 0;
  double interFrameTarget = 0;
};

// What the frame takes from the plan; `newSection` leaves the rest of the section fields set.
struct SecondPassPlan {
  bool rowRead = false;
  bool newSection = false;
  bool keyRequest = false;
  double sectionTarget = 0;  // bits per second for the section
  bool floorSet = false;
  int floor = 0;
  bool goldenPlanned = false;  // a golden boost was computed
  bool goldenRefresh = false;
  double goldenTarget = 0;
  int goldenInterval = 0;
  int goldenBoost = 0;
};

SecondPassPlan PlanSecondPassFrame(TwoPassStatistics& statistics, const SecondPassInputs& inputs);

// The section rate before the limits' use: g from the section average, with the VBR bias,
// held to the section limits.
double SectionRate(const SecondPassInputs& inputs, int averagedFrames, double averageInterError,
                   double remainingInterError, double totalBitsLeft);

}  // namespace vp6
