#pragma once
// The VP6 settings record the encoder hands to the codec with its set-state message (and keeps
// as its persisted settings block): 4108 bytes of little-endian 32-bit fields at fixed offsets,
// written field by field.
#include <array>
#include <cstdint>

namespace ryxds {

struct Vp6EncoderSettings {
  static constexpr std::size_t kSize = 4108;
  static constexpr int kStreams = 10;
  static constexpr std::size_t kPathBytes = 512;
  using Record = std::array<std::uint8_t, kSize>;

  // The worker's defaults; the number of processors from the operating system.
  Vp6EncoderSettings();

  void Write(std::uint8_t* record) const;
  Record Bytes() const;
  // Every field from a record of kSize bytes; reserved bytes are not kept.
  static Vp6EncoderSettings Read(const std::uint8_t* record);

  std::uint32_t fourcc;  // "VP62"
  std::int32_t kind = 1;  // full settings record
  std::int32_t frameWidth = 0;
  std::int32_t frameHeight = 0;
  std::int32_t streamCount = 1;
  std::int32_t processors;
  std::array<std::int32_t, kStreams> targetBitRate{};  // kbit/s
  std::array<std::int32_t, kStreams> quality{};
  std::int32_t frameRateNumerator = 30;  // thousandths of a frame per second
  std::int32_t frameRateDenominator = 1000;
  std::int32_t keyFrameFrequency = 360;
  std::int32_t keyFrameDataTarget = 112;
  std::int32_t autoKeyFrameEnabled = 1;
  std::int32_t autoKeyFrameThreshold = 70;
  std::int32_t minimumDistanceToKeyFrame = 8;
  std::int32_t forceKeyFrameEvery = 360;
  std::int32_t noiseSensitivity = 0;
  std::int32_t allowDF = 0;
  std::int32_t allowSpatialResampling = 0;
  std::int32_t hScale = 1;
  std::int32_t hRatio = 1;
  std::int32_t vScale = 1;
  std::int32_t vRatio = 1;
  std::int32_t scalingMode = 0;
  std::int32_t quickCompress = -999;
  std::int32_t speed = 7;
  std::int32_t fixedQ = 0;
  std::int32_t startingBufferLevel = 200;
  std::int32_t optimalBufferLevel = 200;
  std::int32_t dropFramesWaterMark = 20;
  std::int32_t resampleDownWaterMark = 0;
  std::int32_t resampleUpWaterMark = 0;
  std::int32_t outputFrameRate = 30;
  std::int32_t errorResilientMode = 0;
  std::int32_t bestAllowedQ = 4;
  std::int32_t underShootPct = 95;
  std::int32_t maxAllowedDatarate = 100;
  std::int32_t maximumBufferSize = 200;
  std::int32_t twoPassVBREnabled = 1;
  std::int32_t twoPassVBRBias = 70;
  std::int32_t twoPassVBRMaxSection = 200;
  std::int32_t twoPassVBRMinSection = 10;
  std::int32_t mode = 1;
  std::int32_t endUsage = 1;
  std::int32_t sharpness = 7;
  std::array<char, kPathBytes> firstPassFile{};  // zero-terminated ANSI
  std::array<char, kPathBytes> secondPath{};
  std::array<char, kPathBytes> thirdPath{};
  std::int32_t deleteFirstPassFiles = 1;
  std::array<std::int32_t, kStreams> alphaTargetBitRate{};
  std::array<std::int32_t, kStreams> alphaQuality{};
  std::array<std::int32_t, kStreams> alphaAllowDF{};
  std::array<std::int32_t, kStreams> alphaNoiseSensitivity{};
  std::int32_t alphaAllowSpatialResampling = 0;
  std::array<std::int32_t, kStreams> alphaSharpness{};
  std::array<std::int32_t, kStreams> alphaBestAllowedQ{};
  std::int32_t passedThrough = 1000;  // handed to the codec unchanged
};

}  // namespace ryxds
