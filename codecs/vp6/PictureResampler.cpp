/*
 * Shrinks a three-plane picture into one buffer that holds the planes one after another at the
 * coded size. DownscalePicture works out each plane's scaled size, ScalePlane fills it and
 * FillPlaneEdges then pads the rest. ScalePlane first scales the rows horizontally into a work
 * buffer and afterwards combines those rows vertically, with dispatched kernels for 1/2, 3/5 and
 * 4/5 and linear interpolation as the fallback. CodedSizeFor and DownscalePicture both build on
 * ScaledLength, so equal ratios give matching sizes.
 */
#include "codecs/vp6/PictureResampler.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "codecs/vp6/RoutineDispatch.h"

namespace vp6 {
namespace {

constexpr ScalingRatios kLevelRatios[kHighestResampleLevel + 1] = {
    {1, 1, 1, 1}, {4, 5, 1, 1}, {4, 5, 4, 5}, {3, 5, 4, 5}, {3, 5, 3, 5}, {1, 2, 1, 2}};

// Slack for kernels that round their counts up to whole groups or SIMD steps.
constexpr int kSlack = 48;

// Ten times the ratio, truncated, as a switch value: 1/2 gives 5, 3/5 gives 6, 4/5 gives 8. A
// denominator of 0 or less gives 0, which selects no kernel.
int Key(int numerator, int denominator) { return denominator > 0 ? 10 * numerator / denominator : 0; }

// Linear interpolation at output position `k` of the ratio: fraction (k x den mod num) / num.
std::uint8_t Linear(const std::uint8_t* samples, int stride, int count, int k, int numerator, int denominator) {
  // For 4/5 and k = 1 the position is 5 / 4, so i = 1 and r = 1, and the result is (s[2] + 3 *
  // s[1] + 2) / 4. Both indices stop at the last sample.
  const long position = static_cast<long>(k) * denominator;
  const int i = std::min(static_cast<int>(position / numerator), count - 1);
  const int r = static_cast<int>(position % numerator);
  const int next = std::min(i + 1, count - 1);
  return static_cast<std::uint8_t>((r * samples[next * stride] + (numerator - r) * samples[i * stride] + numerator / 2) /
                                   numerator);
}

// One row scaled horizontally into `out` (room for width + kSlack samples).
void ScaleRow(const std::uint8_t* row, int sourceWidth, std::uint8_t* padded, std::uint8_t* out, int width,
              const ScalingRatios& ratios) {
  const ScalingSlots& slots = ScalingRoutines();
  const int num = ratios.horizontalNumerator, den = ratios.horizontalDenominator;
  std::memcpy(padded, row, static_cast<std::size_t>(sourceWidth));
  // Kernels that work in whole groups may read past the row; they find its last pixel repeated.
  // padded must have room for 2 * kSlack more samples than the row.
  std::memset(padded + sourceWidth, row[sourceWidth - 1], kSlack * 2);
  switch (Key(num, den)) {
    case 5:
      slots.HorizontalScale2To1(padded, sourceWidth, out);
      return;
    case 6:
      slots.HorizontalScale5To3(padded, sourceWidth, out);
      return;
    case 8:
      slots.HorizontalScale5To4(padded, sourceWidth, out);
      return;
    case 10:
      // Key 10 does not prove a 1:1 ratio, as 21/20 also truncates to it.
      if (num == den) {
        std::memcpy(out, padded, static_cast<std::size_t>(width));
        return;
      }
      break;
    default:
      break;
  }
  for (int k = 0; k < width; ++k) out[k] = Linear(padded, 1, sourceWidth, k, num, den);
}

}  // namespace

ScalingRatios RatiosForLevel(int level) { return kLevelRatios[std::clamp(level, 0, kHighestResampleLevel)]; }

ScalingRatios OverrideRatios(int first, int second, int third, int fourth) {
  // One unusable value discards all four.
  if (first <= 0 || second <= 0 || third <= 0 || fourth <= 0) return {};
  return {first, second, third, fourth};
}

int ScaledLength(int length, int numerator, int denominator) {
  // Rounds up: 4/5 of 641 is 512.8 and gives 513.
  return (numerator * length + denominator - 1) / denominator;
}

CodedSize CodedSizeFor(int inputWidth, int inputHeight, const ScalingRatios& r) {
  // Each side goes up to a multiple of 16, so 513 becomes 528.
  return {(ScaledLength(inputWidth, r.horizontalNumerator, r.horizontalDenominator) + 15) / 16 * 16,
          (ScaledLength(inputHeight, r.verticalNumerator, r.verticalDenominator) + 15) / 16 * 16};
}

double ScaledKeyBudget(const CodedSize& coded, int inputWidth, int inputHeight, double keyFrameDataTarget,
                       double bitRate) {
  // Scales by the sum of the sides, not the area: 320x240 coded from 640x480 gets half the target.
  // The max avoids a division by zero.
  const double budget = (coded.width + coded.height) * keyFrameDataTarget / std::max(inputWidth + inputHeight, 1);
  return std::min(budget, bitRate / 2);
}

int BandMode(int inputHeight, int codedHeight) {
  // Only an exact half counts: 480 to 240 qualifies, but 488 scales to 244, is coded as 256 and
  // takes the general mode.
  return inputHeight == 2 * codedHeight ? kBandModeHalfHeight : kBandModeGeneral;
}

void ScalePlane(const PlaneView& source, const PlaneTarget& target, int bandMode, const ScalingRatios& ratios) {
  if (source.width <= 0 || source.height <= 0 || target.width <= 0 || target.height <= 0) return;
  const ScalingSlots& slots = ScalingRoutines();
  // Work rows: every source row scaled horizontally, with one row above the picture and rows
  // below it (clamped copies) for the vertical kernels' groups.
  const int workStride = std::max(source.width, target.width) + kSlack;
  // A group that starts at the last source row can still read six rows further.
  const int below = 6;
  const int workRows = source.height + 1 + below;
  std::vector<std::uint8_t> work(static_cast<std::size_t>(workStride) * workRows + kSlack);
  std::vector<std::uint8_t> padded(static_cast<std::size_t>(source.width) + 2 * kSlack);
  auto workRow = [&](int y) { return work.data() + static_cast<std::size_t>(y + 1) * workStride; };
  for (int y = -1; y < source.height + below; ++y)
    ScaleRow(source.data + static_cast<std::ptrdiff_t>(std::clamp(y, 0, source.height - 1)) * source.stride,
             source.width, padded.data(), workRow(y), target.width, ratios);

  auto outRow = [&](int y) { return target.data + static_cast<std::ptrdiff_t>(y) * target.stride; };
  const int num = ratios.verticalNumerator, den = ratios.verticalDenominator;
  const int key = Key(num, den);
  if (num == den) {
    for (int y = 0; y < target.height; ++y) slots.CopyLine(workRow(y), workStride, outRow(y), target.width);
    return;
  }
  if (key == 5) {
    for (int y = 0; y < target.height; ++y) {
      // The general mode takes every second row without vertical filtering.
      if (bandMode == kBandModeHalfHeight)
        slots.VerticalScale2To1(workRow(2 * y), workStride, outRow(y), target.width);
      else
        std::memcpy(outRow(y), workRow(std::min(2 * y, source.height - 1)), static_cast<std::size_t>(target.width));
    }
    return;
  }
  if (key == 6 || key == 8) {
    const int outputs = key == 6 ? 3 : 4;
    // The kernels produce whole groups, so rows go through this buffer and only those inside the
    // target are copied: 10 rows at 4/5 take groups at 0, 4 and 8, the last giving 2 rows. Each
    // group advances five source rows.
    std::vector<std::uint8_t> group(static_cast<std::size_t>(workStride) * 4);
    for (int y = 0, band = 0; y < target.height; y += outputs, band += 5) {
      (key == 6 ? slots.VerticalScale5To3 : slots.VerticalScale5To4)(workRow(std::min(band, source.height - 1)),
                                                                        workStride, group.data(), workStride,
                                                                        target.width);
      for (int k = 0; k < outputs && y + k < target.height; ++k)
        std::memcpy(outRow(y + k), group.data() + static_cast<std::size_t>(k) * workStride,
                    static_cast<std::size_t>(target.width));
    }
    return;
  }
  for (int y = 0; y < target.height; ++y)
    for (int x = 0; x < target.width; ++x)
      outRow(y)[x] = Linear(workRow(0) + x, workStride, source.height, y, num, den);
}

void FillPlaneEdges(std::uint8_t* plane, int stride, int planeWidth, int planeHeight, int scaledWidth,
                    int scaledHeight) {
  // The last scaled column is overwritten too, from the one before it: with 513 of 528, sample 511
  // fills 512 to 527.
  if (scaledWidth < planeWidth && scaledWidth >= 2)
    for (int y = 0; y < planeHeight; ++y) {
      std::uint8_t* row = plane + static_cast<std::ptrdiff_t>(y) * stride;
      std::memset(row + scaledWidth - 1, row[scaledWidth - 2], static_cast<std::size_t>(planeWidth - scaledWidth + 1));
    }
  // Runs after the columns so that the copied row already has its right edge filled.
  if (scaledHeight < planeHeight && scaledHeight >= 2)
    for (int y = scaledHeight - 1; y < planeHeight; ++y)
      std::memcpy(plane + static_cast<std::ptrdiff_t>(y) * stride,
                  plane + static_cast<std::ptrdiff_t>(scaledHeight - 2) * stride, static_cast<std::size_t>(planeWidth));
}

void DownscalePicture(const PlanarSource& source, std::uint8_t* buffer, const CodedSize& coded,
                      const ScalingRatios& ratios) {
  const int bandMode = BandMode(source.height, coded.height);
  std::uint8_t* plane = buffer;
  for (int p = 0; p < 3; ++p) {
    const int shift = p == 0 ? 0 : 1;
    const int width = coded.width >> shift, height = coded.height >> shift;
    // Chroma sides round up: a 641-pixel line has 321 chroma samples.
    const int sourceWidth = (source.width + shift) >> shift, sourceHeight = (source.height + shift) >> shift;
    const int scaledWidth = std::min(ScaledLength(sourceWidth, ratios.horizontalNumerator, ratios.horizontalDenominator), width);
    const int scaledHeight = std::min(ScaledLength(sourceHeight, ratios.verticalNumerator, ratios.verticalDenominator), height);
    ScalePlane({source.planes[p], source.strides[p], sourceWidth, sourceHeight}, {plane, width, scaledWidth, scaledHeight},
               bandMode, ratios);
    FillPlaneEdges(plane, width, width, height, scaledWidth, scaledHeight);
    // The planes are packed without gaps, each with its own width as stride.
    plane += static_cast<std::size_t>(width) * height;
  }
}

}  // namespace vp6
