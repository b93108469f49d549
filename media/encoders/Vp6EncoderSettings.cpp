#include "media/encoders/Vp6EncoderSettings.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/win32/Vfw.h"

namespace ryxds {

namespace {

// The codec takes at most this many partitions.
constexpr long kMaxProcessors = 64;

void Put(std::uint8_t* record, std::size_t offset, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) record[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

void PutAll(std::uint8_t* record, std::size_t offset, const std::array<std::int32_t, Vp6EncoderSettings::kStreams>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) Put(record, offset + 4 * i, values[i]);
}

void PutText(std::uint8_t* record, std::size_t offset, const std::array<char, Vp6EncoderSettings::kPathBytes>& text) {
  std::memcpy(record + offset, text.data(), text.size());
  record[offset + text.size() - 1] = 0;
}

}  // namespace

Vp6EncoderSettings::Vp6EncoderSettings()
    : fourcc(MakeFourCC('V', 'P', '6', '2')),
      processors(static_cast<std::int32_t>(std::clamp(sysconf(_SC_NPROCESSORS_ONLN), 1L, kMaxProcessors))) {
  targetBitRate[0] = 300;
  quality[0] = 45;
  alphaTargetBitRate[0] = targetBitRate[0] * 10 / 100;
  alphaQuality[0] = 54;
  alphaSharpness[0] = 5;
  alphaBestAllowedQ[0] = 4;
  std::memcpy(firstPassFile.data(), "vp6.fpf", 8);
}

void Vp6EncoderSettings::Write(std::uint8_t* record) const {
  std::memset(record, 0, kSize);
  Put(record, 0, static_cast<std::int32_t>(fourcc));
  Put(record, 4, kind);
  Put(record, 12, frameWidth);
  Put(record, 16, frameHeight);
  Put(record, 20, streamCount);
  Put(record, 24, processors);
  PutAll(record, 28, targetBitRate);
  PutAll(record, 68, quality);
  const std::pair<std::size_t, std::int32_t> fields[] = {
      {108, frameRateNumerator},
      {112, frameRateDenominator},
      {116, keyFrameFrequency},
      {120, keyFrameDataTarget},
      {124, autoKeyFrameEnabled},
      {128, autoKeyFrameThreshold},
      {132, minimumDistanceToKeyFrame},
      {136, forceKeyFrameEvery},
      {140, noiseSensitivity},
      {144, allowDF},
      {148, allowSpatialResampling},
      {152, hScale},
      {156, hRatio},
      {160, vScale},
      {164, vRatio},
      {168, scalingMode},
      {172, quickCompress},
      {176, speed},
      {184, fixedQ},
      {188, startingBufferLevel},
      {192, optimalBufferLevel},
      {196, dropFramesWaterMark},
      {200, resampleDownWaterMark},
      {204, resampleUpWaterMark},
      {208, outputFrameRate},
      {212, errorResilientMode},
      {228, bestAllowedQ},
      {232, underShootPct},
      {236, maxAllowedDatarate},
      {240, maximumBufferSize},
      {244, twoPassVBREnabled},
      {248, twoPassVBRBias},
      {252, twoPassVBRMaxSection},
      {256, twoPassVBRMinSection},
      {264, mode},
      {268, endUsage},
      {272, sharpness},
      {1812, deleteFirstPassFiles},
      {1976, alphaAllowSpatialResampling},
      {2060, passedThrough},
  };
  for (const auto& [offset, value] : fields) Put(record, offset, value);
  PutText(record, 276, firstPassFile);
  PutText(record, 788, secondPath);
  PutText(record, 1300, thirdPath);
  PutAll(record, 1816, alphaTargetBitRate);
  PutAll(record, 1856, alphaQuality);
  PutAll(record, 1896, alphaAllowDF);
  PutAll(record, 1936, alphaNoiseSensitivity);
  PutAll(record, 1980, alphaSharpness);
  PutAll(record, 2020, alphaBestAllowedQ);
}

Vp6EncoderSettings::Record Vp6EncoderSettings::Bytes() const {
  Record record;
  Write(record.data());
  return record;
}

}  // namespace ryxds
