/*
 * Puts a decoded picture into a display frame, either enlarged by fixed-ratio kernels or copied
 * unscaled to the middle. ShowInDisplayFrame checks its input and picks one step per direction,
 * then a PlaneUpscaler handles each plane in turn. Kernels write only to the upscaler's own line
 * buffer, and just the visible part is copied out, so their rounding up to whole groups can't
 * reach the display frame. Luma goes first because its offsets also place the chroma planes.
 */
#include "codecs/vp6/DisplayScaler.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "codecs/vp6/RoutineDispatch.h"
#include "codecs/vp6/ScalingGroups.h"

namespace vp6 {
namespace {

// One direction's kernels through the slots, so the set chosen at load (or forced) is used.
struct UpscaleStep {
  // Equals 30 x in / out: 3 samples in and 5 out give 18.
  int key;
  int in, out;  // group sizes
  HorizontalScaleFn ScalingSlots::*horizontal;
  VerticalUpscaleFn ScalingSlots::*vertical;
  // For the band that ends the picture, which has no input row after it.
  VerticalUpscaleFn ScalingSlots::*verticalLast;
};

// The 1:1 entry has null kernels, so code must test for kCopyKey before calling through a step.
constexpr UpscaleStep kSteps[] = {
    {15, 1, 2, &ScalingSlots::HorizontalScale1To2, &ScalingSlots::VerticalScale1To2,
     &ScalingSlots::VerticalScale1To2Last},
    {18, 3, 5, &ScalingSlots::HorizontalScale3To5, &ScalingSlots::VerticalScale3To5,
     &ScalingSlots::VerticalScale3To5Last},
    {20, 2, 3, &ScalingSlots::HorizontalScale2To3, &ScalingSlots::VerticalScale2To3,
     &ScalingSlots::VerticalScale2To3Last},
    {24, 4, 5, &ScalingSlots::HorizontalScale4To5, &ScalingSlots::VerticalScale4To5,
     &ScalingSlots::VerticalScale4To5Last},
    {30, 1, 1, nullptr, nullptr, nullptr},
};
constexpr int kCopyKey = 30;
constexpr int kThreeRowKey = 20;

// Room past a line for members that round their counts up to whole groups or eight samples.
constexpr int kSlack = 32;

const UpscaleStep* StepFor(int scale, int ratio) {
  if (scale <= 0 || ratio <= 0) return nullptr;
  // The product is formed in 64 bits so it can't overflow int. The division truncates, so a ratio
  // near a listed one can match it too: scale 19 with ratio 10 gives 300 / 19 = 15, the 2/1 step.
  const long long key = 30LL * ratio / scale;
  for (const UpscaleStep& step : kSteps)
    if (step.key == key) return &step;
  return nullptr;
}

struct Placement {
  int x = 0, y = 0;
};

// Centred where the picture fits; at 0 (and clipped) where it does not.
Placement CentringOffsets(int displayWidth, int displayHeight, int width, int height) {
  // A 240-wide picture goes at 40 in a 320-wide display; in a 200-wide one, -20 becomes 0.
  return {std::max((displayWidth - width) / 2, 0), std::max((displayHeight - height) / 2, 0)};
}

// A display plane and where the picture sits in it.
struct Target {
  std::uint8_t* data;
  int stride, width, height;
  Placement at;

  std::uint8_t* Row(int y) const { return data + static_cast<std::ptrdiff_t>(at.y + y) * stride + at.x; }
  // Samples of a row of `width` that lie inside the display frame.
  int Visible(int width) const { return std::clamp(this->width - at.x, 0, width); }
  int VisibleRows(int rows) const { return std::clamp(height - at.y, 0, rows); }
};

// Chroma rounds up, so 5 luma samples have 3 chroma samples.
int PlaneSize(int size, int plane) { return plane == 0 ? size : (size + 1) >> 1; }

void CopyPlane(const PlaneView& source, const Target& target) {
  const int width = target.Visible(source.width);
  for (int y = 0; y < target.VisibleRows(source.height); ++y)
    std::memcpy(target.Row(y), source.data + static_cast<std::ptrdiff_t>(y) * source.stride,
                static_cast<std::size_t>(width));
}

// The samples right of and below the scaled picture, to the rounded-up width and height.
void ZeroMargin(const Target& target, int width, int height, int roundedWidth, int roundedHeight) {
  const int visible = target.Visible(width), visibleRounded = target.Visible(roundedWidth);
  for (int y = 0; y < target.VisibleRows(roundedHeight); ++y) {
    // Beside the picture only the strip to its right is cleared, below it the whole row from the
    // picture's left edge. A width of 100 rounded to 104 clears columns 100 to 103 next to the
    // picture and 0 to 103 under it.
    const int from = y < height ? visible : 0;
    if (visibleRounded > from) std::memset(target.Row(y) + from, 0, static_cast<std::size_t>(visibleRounded - from));
  }
}

class PlaneUpscaler {
 public:
  // A line holds twice the source width, the largest enlargement in kSteps, plus slack. There is
  // one line more than a band's output, for the first row of the next band.
  PlaneUpscaler(const PlaneView& source, const UpscaleStep& across, const UpscaleStep& down)
      : source_(source),
        across_(across),
        down_(down),
        width_(ScaledLength(source.width, across.out, across.in)),
        height_(ScaledLength(source.height, down.out, down.in)),
        lineLength_(2 * source.width + 2 * kSlack),
        padded_(static_cast<std::size_t>(source.width) + kSlack),
        lines_(static_cast<std::size_t>(lineLength_) * (down.out + 1)) {}

  int Width() const { return width_; }
  int Height() const { return height_; }

  // Band by band: the band's input rows scaled across into its output lines (and the next band's
  // first row into the line after them), then the vertical kernel fills the band.
  void Run(const Target& target) {
    const ScalingSlots& slots = ScalingRoutines();
    const int rows = target.VisibleRows(height_), visible = target.Visible(width_);
    // The loop ends at the last visible row, so bands clipped off the bottom are never computed.
    for (int band = 0; band * down_.out < rows; ++band) {
      const int first = band * down_.in;
      // Input rows past the bottom repeat the last one. With 7 rows scaled 3 to 5, the third band
      // starts at row 6 and its three input lines all come from that row.
      for (int i = 0; i < down_.in; ++i) ScaleAcross(std::min(first + i, source_.height - 1), Line(i));
      // For a 1:1 direction the band is a single line that ScaleAcross has already finished.
      if (down_.key != kCopyKey) {
        const bool last = first + down_.in >= source_.height;
        if (!last) ScaleAcross(first + down_.in, Line(down_.out));
        (slots.*(last ? down_.verticalLast : down_.vertical))(Line(0), lineLength_, width_);
      }
      // The kernel produces a whole band, but only rows inside both the scaled picture and the
      // display are copied; 7 rows scaled to 12 use two of the third band's five lines.
      for (int j = 0; j < down_.out && band * down_.out + j < rows; ++j)
        std::memcpy(target.Row(band * down_.out + j), Line(j), static_cast<std::size_t>(visible));
    }
  }

 private:
  std::uint8_t* Line(int i) { return lines_.data() + static_cast<std::ptrdiff_t>(i) * lineLength_; }

  // Samples past the row repeat its last one, so a partial last group ends on the picture's edge.
  void ScaleAcross(int y, std::uint8_t* out) {
    const ScalingSlots& slots = ScalingRoutines();
    const std::uint8_t* row = source_.data + static_cast<std::ptrdiff_t>(y) * source_.stride;
    if (across_.key == kCopyKey) {
      slots.CopyLine(row, source_.stride, out, source_.width);
      return;
    }
    // Kernels read this padded copy and not the source, since a partial last group would otherwise
    // read beyond the row's samples.
    std::memcpy(padded_.data(), row, static_cast<std::size_t>(source_.width));
    std::memset(padded_.data() + source_.width, row[source_.width - 1], kSlack);
    (slots.*across_.horizontal)(padded_.data(), source_.width, out);
  }

  PlaneView source_;
  // Held by reference, so the steps must outlive the upscaler; those from StepFor are entries of
  // the static table.
  const UpscaleStep& across_;
  const UpscaleStep& down_;
  int width_, height_;
  // Must stay declared before lines_, whose size is computed from it: members are initialised in
  // declaration order.
  int lineLength_;
  std::vector<std::uint8_t> padded_;
  std::vector<std::uint8_t> lines_;
};

// Plane sizes are at least 1 here, so the stride test also turns away zero and negative strides.
bool Usable(const PlanarSource& decoded, const DisplayFrame& display) {
  if (decoded.width <= 0 || decoded.height <= 0 || display.width <= 0 || display.height <= 0) return false;
  for (int p = 0; p < 3; ++p)
    if (!decoded.planes[p] || !display.planes[p] || decoded.strides[p] < PlaneSize(decoded.width, p) ||
        display.strides[p] < PlaneSize(display.width, p))
      return false;
  return true;
}

PlaneView SourcePlane(const PlanarSource& decoded, int p) {
  return {decoded.planes[p], decoded.strides[p], PlaneSize(decoded.width, p), PlaneSize(decoded.height, p)};
}

Target TargetPlane(const DisplayFrame& display, int p, Placement luma) {
  // Halving truncates: a luma offset of 5 puts chroma at 2.
  const Placement at = p == 0 ? luma : Placement{luma.x / 2, luma.y / 2};
  return {display.planes[p], display.strides[p], PlaneSize(display.width, p), PlaneSize(display.height, p), at};
}

void ScaleIntoDisplay(const PlanarSource& decoded, const UpscaleStep& across, const UpscaleStep& down,
                      const DisplayFrame& display) {
  Placement luma;
  for (int p = 0; p < 3; ++p) {
    PlaneUpscaler upscaler(SourcePlane(decoded, p), across, down);
    // Centring uses the scaled luma size and is kept for the later planes, so plane 0 has to be
    // handled first.
    if (p == 0) luma = CentringOffsets(display.width, display.height, upscaler.Width(), upscaler.Height());
    const Target target = TargetPlane(display, p, luma);
    upscaler.Run(target);
    // Rounding is applied to each plane's own scaled size, so the chroma margin isn't simply half
    // the luma margin.
    ZeroMargin(target, upscaler.Width(), upscaler.Height(), RoundUp(upscaler.Width(), 8),
               RoundUp(upscaler.Height(), down.key == kThreeRowKey ? 3 : 8));
  }
}

void CopyCentred(const PlanarSource& decoded, const DisplayFrame& display) {
  const Placement luma = CentringOffsets(display.width, display.height, decoded.width, decoded.height);
  for (int p = 0; p < 3; ++p) CopyPlane(SourcePlane(decoded, p), TargetPlane(display, p, luma));
}

}  // namespace

DisplayResult ShowInDisplayFrame(const PlanarSource& decoded, const DisplayRatios& ratios, const DisplayFrame& display,
                                 int mode) {
  if (mode < 0 || mode > kDisplayCopyCentred || !Usable(decoded, display)) return DisplayResult::Untouched;
  if (mode == kDisplayCopyCentred) {
    CopyCentred(decoded, display);
    return DisplayResult::CopiedCentred;
  }
  const UpscaleStep* across = StepFor(ratios.hScale, ratios.hRatio);
  const UpscaleStep* down = StepFor(ratios.vScale, ratios.vRatio);
  // Both directions are checked before anything is written, so one unsupported ratio leaves the
  // whole display frame as it was.
  if (!across || !down) return DisplayResult::Untouched;
  ScaleIntoDisplay(decoded, *across, *down, display);
  return DisplayResult::Scaled;
}

}  // namespace vp6
