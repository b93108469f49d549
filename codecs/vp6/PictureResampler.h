#pragma once
// Spatial resampling of pictures before coding: the ratios by resample level or the fixed
// override, the coded size they give, and the plane scaler over the fixed-ratio kernels or the
// general path (copy, 3-10-3, pick, linear).

#include <cstdint>

namespace vp6 {

struct ScalingRatios {
  int horizontalNumerator = 1;
  int horizontalDenominator = 1;
  int verticalNumerator = 1;
  int verticalDenominator = 1;
};

inline constexpr int kHighestResampleLevel = 5;

// Level 0 1:1 .. 5 1/2 both ways (out-of-range levels are held to 0..5).
ScalingRatios RatiosForLevel(int level);
// The override of control 261: the text's numbers 1/2 horizontally, 3/4 vertically.
ScalingRatios OverrideRatios(int first, int second, int third, int fourth);

// (numerator x length + denominator - 1) / denominator.
int ScaledLength(int length, int numerator, int denominator);

struct CodedSize {
  int width = 0;
  int height = 0;
};
// The scaled input size rounded up to whole macroblocks.
CodedSize CodedSizeFor(int inputWidth, int inputHeight, const ScalingRatios& ratios);
// The key-frame budget scaled to the coded size, at most half the bit rate.
double ScaledKeyBudget(const CodedSize& coded, int inputWidth, int inputHeight, double keyFrameDataTarget,
                       double bitRate);

// 9 when the input is exactly twice the coded height (the 2:1 rows line up and take the 3-10-3
// filter), else 11 (a 2:1 vertical step picks rows).
inline constexpr int kBandModeHalfHeight = 9;
inline constexpr int kBandModeGeneral = 11;
int BandMode(int inputHeight, int codedHeight);

struct PlaneView {
  const std::uint8_t* data = nullptr;
  int stride = 0;
  int width = 0;
  int height = 0;
};
struct PlaneTarget {
  std::uint8_t* data = nullptr;
  int stride = 0;
  int width = 0;  // scaled size
  int height = 0;
};

// Scales `source` into the target's width x height with the ratios of one plane.
void ScalePlane(const PlaneView& source, const PlaneTarget& target, int bandMode, const ScalingRatios& ratios);

// Pads a scaled picture inside its plane: from column (scaled width - 1) on every row repeats
// column (scaled width - 2); from row (scaled height - 1) on the rows repeat row (scaled height - 2).
void FillPlaneEdges(std::uint8_t* plane, int stride, int planeWidth, int planeHeight, int scaledWidth,
                    int scaledHeight);

// Scales a 4:2:0 picture (planes Y, U, V) into the coded-size source buffer (luma, then U and V,
// packed at their widths) and pads each plane's edges.
struct PlanarSource {
  const std::uint8_t* planes[3] = {};
  int strides[3] = {};
  int width = 0;
  int height = 0;
};
void DownscalePicture(const PlanarSource& source, std::uint8_t* buffer, const CodedSize& coded,
                      const ScalingRatios& ratios);

}  // namespace vp6
