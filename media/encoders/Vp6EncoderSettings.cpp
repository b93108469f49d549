/*
 * Converts the settings between named fields and a byte record of fixed layout. Three tables pair
 * offsets with member pointers and drive both Write and Read, so a field added to a table travels
 * in both directions. The unsigned fourcc fits none of them and is handled separately at offset 0.
 * Bytes is Write into a record of its own.
 */
#include "media/encoders/Vp6EncoderSettings.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/win32/Vfw.h"

namespace ryxds {

namespace {

// The codec takes at most this many partitions.
constexpr long kMaxProcessors = 64;

using Settings = Vp6EncoderSettings;
using Word = std::int32_t Settings::*;
using Words = std::array<std::int32_t, Settings::kStreams> Settings::*;
using Text = std::array<char, Settings::kPathBytes> Settings::*;

// Where each field lives in the record.
constexpr std::pair<std::size_t, Word> kWords[] = {
    {4, &Settings::kind},
    {12, &Settings::frameWidth},
    {16, &Settings::frameHeight},
    {20, &Settings::streamCount},
    {24, &Settings::processors},
    {108, &Settings::frameRateNumerator},
    {112, &Settings::frameRateDenominator},
    {116, &Settings::keyFrameFrequency},
    {120, &Settings::keyFrameDataTarget},
    {124, &Settings::autoKeyFrameEnabled},
    {128, &Settings::autoKeyFrameThreshold},
    {132, &Settings::minimumDistanceToKeyFrame},
    {136, &Settings::forceKeyFrameEvery},
    {140, &Settings::noiseSensitivity},
    {144, &Settings::allowDF},
    {148, &Settings::allowSpatialResampling},
    {152, &Settings::hScale},
    {156, &Settings::hRatio},
    {160, &Settings::vScale},
    {164, &Settings::vRatio},
    {168, &Settings::scalingMode},
    {172, &Settings::quickCompress},
    {176, &Settings::speed},
    {184, &Settings::fixedQ},
    {188, &Settings::startingBufferLevel},
    {192, &Settings::optimalBufferLevel},
    {196, &Settings::dropFramesWaterMark},
    {200, &Settings::resampleDownWaterMark},
    {204, &Settings::resampleUpWaterMark},
    {208, &Settings::outputFrameRate},
    {212, &Settings::errorResilientMode},
    {228, &Settings::bestAllowedQ},
    {232, &Settings::underShootPct},
    {236, &Settings::maxAllowedDatarate},
    {240, &Settings::maximumBufferSize},
    {244, &Settings::twoPassVBREnabled},
    {248, &Settings::twoPassVBRBias},
    {252, &Settings::twoPassVBRMaxSection},
    {256, &Settings::twoPassVBRMinSection},
    {264, &Settings::mode},
    {268, &Settings::endUsage},
    {272, &Settings::sharpness},
    {1812, &Settings::deleteFirstPassFiles},
    {1976, &Settings::alphaAllowSpatialResampling},
    {2060, &Settings::passedThrough},
};
// Each array takes 4 * kStreams = 40 bytes: targetBitRate fills 28 to 67 and quality starts at 68.
// A larger kStreams would make neighbouring fields overlap.
constexpr std::pair<std::size_t, Words> kArrays[] = {
    {28, &Settings::targetBitRate},        {68, &Settings::quality},
    {1816, &Settings::alphaTargetBitRate}, {1856, &Settings::alphaQuality},
    {1896, &Settings::alphaAllowDF},       {1936, &Settings::alphaNoiseSensitivity},
    {1980, &Settings::alphaSharpness},     {2020, &Settings::alphaBestAllowedQ},
};
// The texts lie back to back, 512 bytes each; the last ends at 1811, just before
// deleteFirstPassFiles.
constexpr std::pair<std::size_t, Text> kTexts[] = {
    {276, &Settings::firstPassFile}, {788, &Settings::secondPath}, {1300, &Settings::thirdPath}};

// Stores the low byte first whatever the host's byte order: quickCompress's default of -999 is
// 0xFFFFFC19 and becomes 19 FC FF FF.
void Put(std::uint8_t* record, std::size_t offset, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) record[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

std::int32_t Get(const std::uint8_t* record, std::size_t offset) {
  std::uint32_t bits = 0;
  // Each byte is widened to unsigned before the shift, because a byte of 0x80 or more shifted by
  // 24 would not fit a signed int.
  for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(record[offset + i]) << (8 * i);
  return static_cast<std::int32_t>(bits);
}

}  // namespace

// sysconf gives -1 when it fails, which the clamp turns into 1; a machine with 96 processors gives
// 64.
Vp6EncoderSettings::Vp6EncoderSettings()
    : fourcc(MakeFourCC('V', 'P', '6', '2')),
      processors(static_cast<std::int32_t>(std::clamp(sysconf(_SC_NPROCESSORS_ONLN), 1L, kMaxProcessors))) {
  targetBitRate[0] = 300;
  quality[0] = 45;
  // A tenth of the main rate, 300 * 10 / 100 = 30. The multiplication has to come first, since 10
  // / 100 is 0 in integers. Entries beyond the first stay zero here, as in the other arrays.
  alphaTargetBitRate[0] = targetBitRate[0] * 10 / 100;
  alphaQuality[0] = 54;
  alphaSharpness[0] = 5;
  alphaBestAllowedQ[0] = 4;
  // Seven characters and the terminator.
  std::memcpy(firstPassFile.data(), "vp6.fpf", 8);
}

void Vp6EncoderSettings::Write(std::uint8_t* record) const {
  // The caller provides kSize bytes. Clearing them first gives the gaps between fields, such as
  // offset 8, and everything from 2064 on a fixed value.
  std::memset(record, 0, kSize);
  Put(record, 0, static_cast<std::int32_t>(fourcc));
  for (const auto& [offset, field] : kWords) Put(record, offset, this->*field);
  for (const auto& [offset, field] : kArrays)
    for (int i = 0; i < kStreams; ++i) Put(record, offset + 4 * i, (this->*field)[i]);
  for (const auto& [offset, field] : kTexts) {
    std::memcpy(record + offset, (this->*field).data(), kPathBytes);
    // A text that fills all 512 bytes loses its last character in the record, while the field
    // itself is unchanged.
    record[offset + kPathBytes - 1] = 0;
  }
}

Vp6EncoderSettings Vp6EncoderSettings::Read(const std::uint8_t* record) {
  Vp6EncoderSettings settings;
  settings.fourcc = static_cast<std::uint32_t>(Get(record, 0));
  for (const auto& [offset, field] : kWords) settings.*field = Get(record, offset);
  for (const auto& [offset, field] : kArrays)
    for (int i = 0; i < kStreams; ++i) (settings.*field)[i] = Get(record, offset + 4 * i);
  for (const auto& [offset, field] : kTexts) {
    std::memcpy((settings.*field).data(), record + offset, kPathBytes);
    (settings.*field)[kPathBytes - 1] = 0;
  }
  return settings;
}

Vp6EncoderSettings::Record Vp6EncoderSettings::Bytes() const {
  Record record;
  // Write clears the whole array before filling it, so it needs no initial value.
  Write(record.data());
  return record;
}

}  // namespace ryxds
