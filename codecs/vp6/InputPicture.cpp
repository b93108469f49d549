/*
 * Brings a caller's picture, planar, packed or RGB, into top-down 4:2:0 planes whose sizes are
 * multiples of 16. Size must succeed first: it records the geometry and row order and allocates
 * both buffers. Convert then picks a path by format, and the result points into the caller's data,
 * the work buffer or the picture buffer. AlphaPicture can afterwards derive a second picture that
 * carries the alpha plane as luma. The planes stay owned by the buffers or the caller, so a
 * picture is valid only as long as they are.
 */
#include "codecs/vp6/InputPicture.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "media/filters/ConversionKernels.h"
#include "media/framework/AlignedAlloc.h"
#include "platform/win32/Vfw.h"

namespace vp6 {

namespace {

constexpr FOURCC kYV12 = MakeFourCC('Y', 'V', '1', '2');
constexpr FOURCC kY12I = MakeFourCC('Y', '1', '2', 'I');
constexpr FOURCC kI420 = MakeFourCC('I', '4', '2', '0');
constexpr FOURCC kYV16 = MakeFourCC('Y', 'V', '1', '6');
constexpr FOURCC kYVU9 = MakeFourCC('Y', 'V', 'U', '9');
constexpr FOURCC kKWYA = MakeFourCC('K', 'W', 'Y', 'A');
constexpr FOURCC kYUY2 = MakeFourCC('Y', 'U', 'Y', '2');
constexpr FOURCC kUYVY = MakeFourCC('U', 'Y', 'V', 'Y');
constexpr FOURCC kYVYU = MakeFourCC('Y', 'V', 'Y', 'U');
constexpr FOURCC kDIB = MakeFourCC('D', 'I', 'B', ' ');

bool IsRgb(std::uint32_t compression) { return compression == BI_RGB || compression == kDIB; }

// A plane in the caller's row order.
struct SourcePlane {
  // base is the first row in memory, which is the picture's bottom row when the caller stores it
  // bottom-up.
  const std::uint8_t* base;
  std::ptrdiff_t stride;
  int rows;
};

// Row r counted from the picture's top.
const std::uint8_t* TopRow(const SourcePlane& plane, int r, bool topDown) {
  // For a bottom-up plane of 480 rows, row 0 of the picture is row 479 in memory.
  return plane.base + plane.stride * (topDown ? r : plane.rows - 1 - r);
}

void CopyPlane(const SourcePlane& from, int width, int rows, bool topDown, std::uint8_t* to, int toStride) {
  for (int r = 0; r < rows; ++r) std::memcpy(to + static_cast<std::ptrdiff_t>(r) * toStride, TopRow(from, r, topDown), width);
}

// Pads columns from `width` and rows from `rows` of a plane with its last column and row.
void PadPlane(std::uint8_t* plane, std::ptrdiff_t stride, int width, int rows, int paddedWidth, int paddedRows) {
  // An empty plane has no last column or row to repeat.
  if (width <= 0 || rows <= 0) return;
  for (int r = 0; r < rows; ++r) {
    std::uint8_t* line = plane + stride * r;
    std::memset(line + width, line[width - 1], static_cast<std::size_t>(std::max(0, paddedWidth - width)));
  }
  // Runs after the columns are padded, so the repeated row already has its full padded width.
  for (int r = rows; r < paddedRows; ++r) std::memcpy(plane + stride * r, plane + stride * (rows - 1), paddedWidth);
}

// Our own planes at the aligned strides.
void UseOwnPlanes(InputPicture& picture, const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v,
                  const std::uint8_t* alpha) {
  picture.y = y;
  picture.u = u;
  picture.v = v;
  picture.alpha = alpha;
  // Rows in our own buffers run from the top down, so these strides are positive even when the
  // caller's rows were bottom-up.
  picture.lumaStride = picture.width;
  picture.chromaStride = picture.width / 2;
}

}  // namespace

bool IsAcceptedInputFormat(std::uint32_t compression, int bitCount) {
  // The bit count matters only for RGB; the other formats are accepted by code alone.
  if (IsRgb(compression)) return bitCount == 24 || bitCount == 32;
  for (FOURCC code : {kI420, kYV12, kY12I, kYUY2, kUYVY, kYVYU, kYV16, kYVU9, kKWYA})
    if (compression == code) return true;
  return false;
}

ConversionBuffers::~ConversionBuffers() { Release(); }

void ConversionBuffers::Release() {
  AlignedFree(picture_);
  AlignedFree(work_);
  // Null pointers make Convert refuse to run and keep the destructor from freeing the same blocks
  // again.
  picture_ = work_ = nullptr;
}

bool ConversionBuffers::Size(int width, int height, InputPicture& picture) {
  Release();
  // A negative height marks rows stored from the top down; a positive one means bottom-up. The
  // magnitude is the real height.
  topDown_ = height < 0;
  sourceWidth_ = std::abs(width);
  sourceHeight_ = std::abs(height);
  // Rounds up to whole macroblocks: a width of 100 becomes 112, and 112 stays 112.
  alignedWidth_ = (sourceWidth_ + 15) & ~15;
  alignedHeight_ = (sourceHeight_ + 15) & ~15;
  const std::size_t area = std::max<std::size_t>(static_cast<std::size_t>(alignedWidth_) * alignedHeight_, 256);
  // Room for alpha and luma at full size plus two quarter-size chroma planes, which makes 2.5
  // times the area.
  picture_ = static_cast<std::uint8_t*>(AlignedAlloc(16, area * 5 / 2));
  // The lower half takes planes copied by the planar paths, and the upper half is kept for
  // AlphaPicture.
  work_ = static_cast<std::uint8_t*>(AlignedAlloc(16, area * 6));
  picture = InputPicture{};
  if (picture_ == nullptr || work_ == nullptr) {
    Release();
    return false;
  }
  picture.width = alignedWidth_;
  picture.height = alignedHeight_;
  picture.chromaWidth = (sourceWidth_ + 15) / 16 * 8;
  picture.chromaHeight = (sourceHeight_ + 15) / 16 * 8;
  return true;
}

int ConversionBuffers::Convert(std::uint32_t compression, int bitCount, const std::uint8_t* data,
                               InputPicture& picture) {
  // Fails with 1 when Size has not succeeded, when there is no data, or when a dimension is zero.
  if (picture_ == nullptr || data == nullptr || sourceWidth_ == 0 || sourceHeight_ == 0) return 1;
  if (compression == kYVU9) return ConvertYvu9(data, picture);
  if (compression == kYUY2 || compression == kUYVY || compression == kYVYU || IsRgb(compression))
    return ConvertWithKernel(compression, bitCount, data, picture);
  for (FOURCC code : {kYV12, kY12I, kI420, kYV16, kKWYA})
    if (compression == code) return ConvertPlanar(compression, data, picture);
  return 1;
}

// Locates the planes in the caller's data, then either points the picture straight at them or,
// when the size is not a multiple of 16, copies them into the work buffer and pads them.
int ConversionBuffers::ConvertPlanar(std::uint32_t compression, const std::uint8_t* data, InputPicture& picture) {
  const int w = sourceWidth_, h = sourceHeight_, W = alignedWidth_, H = alignedHeight_;
  const std::size_t luma = static_cast<std::size_t>(w) * h;
  const bool withAlpha = compression == kKWYA;
  const bool yv16 = compression == kYV16;
  const std::uint8_t* alphaBase = withAlpha ? data : nullptr;
  // With alpha, the full-size alpha plane comes first and the luma follows it.
  const std::uint8_t* lumaBase = withAlpha ? data + luma : data;
  // 4:2:2 chroma planes have h rows; every other row gives 4:2:0.
  const std::size_t chromaPlane = static_cast<std::size_t>(w / 2) * (yv16 ? h : h / 2);
  const std::uint8_t* first = lumaBase + luma;
  const std::uint8_t* second = first + chromaPlane;
  // I420 stores U before V; the other formats handled here store V first.
  const bool uFirst = compression == kI420;
  // Doubling the stride for 4:2:2 chroma skips every other row, so h / 2 rows span the whole
  // height.
  const std::ptrdiff_t chromaStride = static_cast<std::ptrdiff_t>(w / 2) * (yv16 ? 2 : 1);
  const SourcePlane y{lumaBase, w, h};
  const SourcePlane u{uFirst ? first : second, chromaStride, h / 2};
  const SourcePlane v{uFirst ? second : first, chromaStride, h / 2};
  const SourcePlane a{alphaBase, w, h};
  const bool top = topDown_;
  // No copy is needed when the size is already aligned. The picture then borrows the caller's
  // memory, which must stay valid and unchanged while the picture is in use.
  if (w == W && h == H) {
    // In place: the strides walk the caller's rows from the picture's top.
    picture.y = TopRow(y, 0, top);
    picture.u = TopRow(u, 0, top);
    picture.v = TopRow(v, 0, top);
    picture.alpha = withAlpha ? TopRow(a, 0, top) : nullptr;
    // A bottom-up picture starts at its last row in memory and steps backwards through a negative
    // stride, so readers must keep the stride signed.
    picture.lumaStride = static_cast<int>(top ? y.stride : -y.stride);
    picture.chromaStride = static_cast<int>(top ? chromaStride : -chromaStride);
    return 0;
  }
  const std::size_t area = static_cast<std::size_t>(W) * H;
  std::uint8_t* yw = work_;
  std::uint8_t* uw = work_ + area;
  std::uint8_t* vw = uw + area / 4;
  // Alpha follows the luma and the two quarter-size chroma planes, which together take 1.5 times
  // the area.
  std::uint8_t* aw = work_ + area * 3 / 2;
  CopyPlane(y, w, h, top, yw, W);
  CopyPlane(u, w / 2, h / 2, top, uw, W / 2);
  CopyPlane(v, w / 2, h / 2, top, vw, W / 2);
  if (withAlpha) CopyPlane(a, w, h, top, aw, W);
  UseOwnPlanes(picture, yw, uw, vw, withAlpha ? aw : nullptr);
  PadEdges(picture, h);
  return 0;
}

int ConversionBuffers::ConvertYvu9(const std::uint8_t* data, InputPicture& picture) {
  const int w = sourceWidth_, h = sourceHeight_, W = alignedWidth_, H = alignedHeight_;
  const std::size_t area = static_cast<std::size_t>(W) * H;
  std::uint8_t* yw = work_;
  std::uint8_t* uw = work_ + area;
  std::uint8_t* vw = uw + area / 4;
  const SourcePlane y{data, w, h};
  const std::size_t chroma = static_cast<std::size_t>(w / 4) * (h / 4);
  // V comes before U, each with one sample for every 4 x 4 luma block.
  const SourcePlane v{data + static_cast<std::size_t>(w) * h, w / 4, h / 4};
  const SourcePlane u{v.base + chroma, w / 4, h / 4};
  CopyPlane(y, w, h, topDown_, yw, W);
  // Each 4 x 4 sample covers 2 x 2 samples of 4:2:0.
  for (int r = 0; r < (h / 4) * 2; ++r)
    for (int c = 0; c < (w / 4) * 2; ++c) {
      // Halving both indices repeats each source sample over a 2 x 2 square.
      uw[r * (W / 2) + c] = TopRow(u, r / 2, topDown_)[c / 2];
      vw[r * (W / 2) + c] = TopRow(v, r / 2, topDown_)[c / 2];
    }
  // Chroma beyond the last whole 4 x 4 sample repeats it.
  const int chromaRows = (h / 4) * 2, chromaColumns = (w / 4) * 2;
  // PadEdges begins at column w / 2, which can lie beyond the samples written above. For a width
  // of 18 the loop fills 8 columns and PadEdges starts at 9, so column 8 has to be filled here.
  PadPlane(uw, W / 2, chromaColumns, chromaRows, W / 2, h / 2);
  PadPlane(vw, W / 2, chromaColumns, chromaRows, W / 2, h / 2);
  UseOwnPlanes(picture, yw, uw, vw, nullptr);
  PadEdges(picture, h);
  return 0;
}

int ConversionBuffers::ConvertWithKernel(std::uint32_t compression, int bitCount, const std::uint8_t* data,
                                         InputPicture& picture) {
  using ryxds::ConversionKernels;
  const int w = sourceWidth_, h = sourceHeight_, W = alignedWidth_, H = alignedHeight_;
  ryxds::InputKernel kernel = nullptr;
  // Packed 4:2:2 takes two bytes per pixel; the RGB branch replaces this value.
  std::ptrdiff_t rowBytes = 2 * static_cast<std::ptrdiff_t>(w);
  if (compression == kYUY2) kernel = ConversionKernels::Yuy2();
  if (compression == kUYVY) kernel = ConversionKernels::Uyvy();
  if (compression == kYVYU) kernel = ConversionKernels::Yvyu();
  if (IsRgb(compression)) {
    if (bitCount != 24 && bitCount != 32) return 1;
    kernel = bitCount == 32 ? ConversionKernels::Rgb32() : ConversionKernels::Rgb24();
    // RGB rows are padded to a multiple of four bytes: 5 pixels of 24 bits need 15 bytes and
    // occupy 16.
    rowBytes = (static_cast<std::ptrdiff_t>(bitCount) * w + 31) / 32 * 4;
  }
  const std::size_t area = static_cast<std::size_t>(W) * H;
  std::uint8_t* alphaPlane = picture_;
  std::uint8_t* yp = picture_ + area;
  std::uint8_t* up = yp + area;
  std::uint8_t* vp = up + area / 4;
  const SourcePlane source{data, rowBytes, h};
  // The kernels take rows in pairs; an odd last row repeats the one above it.
  const int rows = h & ~1;
  // A picture of a single row has no pair to convert.
  if (rows == 0) return 1;
  // The kernel starts at the picture's top row, so a bottom-up source is walked with a negative
  // step.
  const std::ptrdiff_t step = topDown_ ? rowBytes : -rowBytes;
  kernel(TopRow(source, 0, topDown_), w, rows, yp, up, vp, static_cast<int>(step), W);
  const std::uint8_t* alpha = nullptr;
  if (IsRgb(compression) && bitCount == 32) {
    for (int r = 0; r < rows; ++r) {
      const std::uint8_t* line = TopRow(source, r, topDown_);
      std::uint8_t* out = alphaPlane + static_cast<std::ptrdiff_t>(r) * W;
      // The fourth byte of each 32-bit pixel is its alpha.
      for (int x = 0; x < w; ++x) out[x] = line[4 * x + 3];
    }
    alpha = alphaPlane;
  }
  UseOwnPlanes(picture, yp, up, vp, alpha);
  // Passes the converted row count instead of h, so that padding also fills an odd last row.
  PadEdges(picture, rows);
  return 0;
}

// Extends each plane from its used part to the aligned size. It writes through the picture's
// pointers, so it must not be called for a picture that borrows the caller's planes; the in-place
// path returns before reaching it.
void ConversionBuffers::PadEdges(InputPicture& picture, int usedHeight) const {
  const int w = sourceWidth_, W = alignedWidth_, H = alignedHeight_;
  // Our own buffers: writing through them is safe.
  auto own = [](const std::uint8_t* p) { return const_cast<std::uint8_t*>(p); };
  PadPlane(own(picture.y), picture.lumaStride, w, usedHeight, W, H);
  if (picture.alpha != nullptr) PadPlane(own(picture.alpha), picture.lumaStride, w, usedHeight, W, H);
  PadPlane(own(picture.u), picture.chromaStride, w / 2, usedHeight / 2, picture.chromaWidth, picture.chromaHeight);
  PadPlane(own(picture.v), picture.chromaStride, w / 2, usedHeight / 2, picture.chromaWidth, picture.chromaHeight);
}

// Builds a picture whose luma is the colour picture's alpha, or 255 throughout when it has none.
// It lies in the work buffer, so a later call overwrites it and Size frees it.
InputPicture ConversionBuffers::AlphaPicture(const InputPicture& colour) {
  const int W = alignedWidth_, H = alignedHeight_;
  const std::size_t area = static_cast<std::size_t>(W) * H;
  // The work buffer's upper half holds the alpha encoder's picture.
  std::uint8_t* luma = work_ + area * 3;
  std::uint8_t* chroma = luma + area;
  for (int r = 0; r < H; ++r) {
    std::uint8_t* line = luma + static_cast<std::ptrdiff_t>(r) * W;
    if (colour.alpha != nullptr)
      std::memcpy(line, colour.alpha + static_cast<std::ptrdiff_t>(r) * colour.lumaStride, W);
    else
      std::memset(line, 255, W);
  }
  std::memset(chroma, 0, area / 2);
  // Copying the colour picture keeps its dimensions; the planes and strides are then replaced.
  InputPicture alpha = colour;
  alpha.y = luma;
  alpha.u = chroma;
  alpha.v = chroma + area / 4;
  alpha.alpha = nullptr;
  alpha.lumaStride = W;
  alpha.chromaStride = W / 2;
  return alpha;
}

}  // namespace vp6
