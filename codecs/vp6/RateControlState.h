#pragma once
// The rate-control state of a stream context between frames, and the working parameters it reads.

#include <array>
#include <cstdint>

namespace vp6 {

// Working parameters of a context (from the configured settings).
struct RateSettings {
  double bitRate = 300000;  // bits per second
  int frameRate = 30;
  int keyFrameFrequency = 360;
  double keyFrameBudget = 0;  // bits
  bool autoKeyFrameEnabled = true;
  int autoKeyFrameThreshold = 80;
  int minimumDistanceToKeyFrame = 4;
  int forceKeyFrameEvery = 360;
  int fixedQuantizer = -1;  // -1: chosen per frame
  bool bufferModel = true;
  bool allowDropFrames = false;
  bool recodeAllowed = true;
  int endUsage = 0;
  int underShootPct = 0;
  int maxAllowedDatarate = 100;
  int pass = 0;  // 2: second pass
  int errorResilience = 0;
  int configuredFloor = 7;  // 63 - Quality
  int highestIndex = 63;    // 64 - BestAllowedQ
  int dropLevel = 0;
  std::int64_t optimalBuffer = 0;
  std::int64_t maximumBuffer = 0;
  std::int64_t dropMark = 0;
  std::int64_t resampleDownMark = 0;
  std::int64_t resampleUpMark = 0;
  int sharpness = 7;           // 0..10, the prediction options' vector length
  int sharpnessThreshold = 2;  // its variance threshold
};

inline constexpr int kKeyHistory = 5;

struct RateControlState {
  int skipCounter = 0;
  bool firstFramePending = true;
  bool keyRequest = false;
  bool goldenRefresh = false;
  bool dropThisFrame = false;
  bool periodicKey = false;
  std::int64_t framesCoded = 0;
  int framesSinceKey = 0;
  std::int64_t keyFramesCoded = 0;
  std::int64_t totalBytes = 0;
  std::int64_t totalKeyBytes = 0;
  int consecutiveDrops = 0;
  int allowedDrops = 0;
  int interFrames = 0;
  std::int64_t quantizerSum = 0;
  int quantizerAverage = 0;

  std::int64_t bufferLevel = 0;
  std::int64_t secondLevel = 0;  // ignores MaxAllowedDatarate
  std::int64_t levelAfterKey = 0;

  double averageFrameBits = 0;
  double interFrameTarget = 0;
  double frameTarget = 0;
  double goldenTarget = 0;

  double interCorrection = 1.0;
  double keyCorrection = 0.4;
  double goldenCorrection = 2.0;

  int currentFloor = 0;
  int smoothedQuantizer = 0;
  int goldenQuantizer = 0;
  int frameQuantizer = 0;

  std::array<double, kKeyHistory> keySizes{};  // bytes
  std::array<int, kKeyHistory> keyIntervals{};

  int goldenInterval = 8;
  int goldenCountdown = 0;
  int averageVectorSize = 0;
  int motionFigure = 0;
  int goldenBoost = 0;
  int smoothedGoldenPercent = 0;  // about 8 x the percentage
  int resampleLevel = 0;
};

}  // namespace vp6
