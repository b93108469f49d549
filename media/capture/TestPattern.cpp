#include "media/capture/TestPattern.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "media/framework/VideoInfo.h"
#include "platform/dshow/Guids.h"

namespace {

struct Yuv {
  BYTE y, u, v;
};

// 75% bars: white, yellow, cyan, green, magenta, red, blue, black (BT.601, video range).
constexpr Yuv kBars[8] = {{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
                          {84, 184, 198},  {65, 100, 212}, {35, 212, 114}, {16, 128, 128}};
constexpr Yuv kBox{235, 128, 128};
constexpr Yuv kInk{16, 128, 128};

// 5x7 glyphs for '0'-'9', ':' and '.', one byte per row, bit 4 the left column.
constexpr BYTE kGlyphs[12][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}};

int GlyphIndex(char c) { return c == ':' ? 10 : c == '.' ? 11 : c - '0'; }

// The picture in full-resolution YUV, top row first.
class Canvas {
 public:
  Canvas(LONG width, LONG height) : width_(width), height_(height), pixels_(std::size_t(width) * height) {}

  // Every row is the first one.
  void Bars(LONG shift) {
    for (LONG x = 0; x < width_; ++x) pixels_[std::size_t(x)] = kBars[((x + shift) % width_) * 8 / width_];
    for (LONG y = 1; y < height_; ++y)
      std::copy(pixels_.begin(), pixels_.begin() + width_, pixels_.begin() + std::ptrdiff_t(y) * width_);
  }

  // A white box with the text in black, its top-left corner at (left, top).
  void Text(const char* text, LONG left, LONG top, LONG scale) {
    LONG length = 0;
    while (text[length]) ++length;
    Fill(left, top, (length * 6 + 1) * scale, 9 * scale, kBox);
    for (LONG i = 0; i < length; ++i)
      for (LONG row = 0; row < 7; ++row)
        for (LONG column = 0; column < 5; ++column)
          if (kGlyphs[GlyphIndex(text[i])][row] & (0x10 >> column))
            Fill(left + (i * 6 + 1 + column) * scale, top + (row + 1) * scale, scale, scale, kInk);
  }

  const Yuv& At(LONG x, LONG y) const { return pixels_[std::size_t(y) * width_ + x]; }

 private:
  void Fill(LONG left, LONG top, LONG width, LONG height, const Yuv& colour) {
    for (LONG y = std::max<LONG>(top, 0); y < std::min(top + height, height_); ++y)
      for (LONG x = std::max<LONG>(left, 0); x < std::min(left + width, width_); ++x)
        pixels_[std::size_t(y) * width_ + x] = colour;
  }

  const LONG width_, height_;
  std::vector<Yuv> pixels_;
};

BYTE Clip(int value) { return static_cast<BYTE>(value < 0 ? 0 : value > 255 ? 255 : value); }

void ToRgb(const Yuv& p, BYTE* bgr) {
  const int c = p.y - 16, d = p.u - 128, e = p.v - 128;
  bgr[2] = Clip((298 * c + 409 * e + 128) >> 8);
  bgr[1] = Clip((298 * c - 100 * d - 208 * e + 128) >> 8);
  bgr[0] = Clip((298 * c + 516 * d + 128) >> 8);
}

void PackPlanar(const Canvas& canvas, LONG width, LONG height, bool uFirst, BYTE* data) {
  BYTE* luma = data;
  BYTE* first = luma + std::size_t(width) * height;
  BYTE* second = first + std::size_t(width / 2) * (height / 2);
  for (LONG y = 0; y < height; ++y)
    for (LONG x = 0; x < width; ++x) luma[std::size_t(y) * width + x] = canvas.At(x, y).y;
  for (LONG y = 0; y < height / 2; ++y)
    for (LONG x = 0; x < width / 2; ++x) {
      const Yuv& p = canvas.At(2 * x, 2 * y);
      const std::size_t at = std::size_t(y) * (width / 2) + x;
      first[at] = uFirst ? p.u : p.v;
      second[at] = uFirst ? p.v : p.u;
    }
}

void PackPacked(const Canvas& canvas, LONG width, LONG height, bool yFirst, BYTE* data) {
  for (LONG y = 0; y < height; ++y) {
    BYTE* row = data + std::size_t(y) * width * 2;
    for (LONG x = 0; x + 1 < width; x += 2) {
      const Yuv& a = canvas.At(x, y);
      const Yuv& b = canvas.At(x + 1, y);
      BYTE* out = row + x * 2;
      if (yFirst) {
        out[0] = a.y, out[1] = a.u, out[2] = b.y, out[3] = a.v;
      } else {
        out[0] = a.u, out[1] = a.y, out[2] = a.v, out[3] = b.y;
      }
    }
  }
}

void PackRgb(const Canvas& canvas, LONG width, LONG height, bool bottomUp, int bytesPerPixel, BYTE* data) {
  const LONG stride = ((width * bytesPerPixel) + 3) & ~3;
  for (LONG y = 0; y < height; ++y) {
    BYTE* row = data + std::size_t(bottomUp ? height - 1 - y : y) * stride;
    for (LONG x = 0; x < width; ++x) {
      BYTE* out = row + x * bytesPerPixel;
      ToRgb(canvas.At(x, y), out);
      if (bytesPerPixel == 4) out[3] = 0xFF;
    }
  }
}

}  // namespace

bool PaintTestPattern(const AM_MEDIA_TYPE& format, LONG frameNumber, REFERENCE_TIME streamTime, BYTE* data) {
  const BITMAPINFOHEADER* bitmap = ryxcommon::DS::GetBitmapInfoHeader(&format);
  if (!bitmap || !data) return false;
  const LONG width = bitmap->biWidth, height = std::labs(bitmap->biHeight);
  if (width <= 0 || height <= 0) return false;

  Canvas canvas(width, height);
  canvas.Bars(frameNumber * 4);
  const LONG scale = std::max<LONG>(1, height / 120);
  char text[32];
  std::snprintf(text, sizeof text, "%06ld", static_cast<long>(frameNumber % 1000000));
  canvas.Text(text, 4 * scale, 4 * scale, scale);
  const long long hundredths = streamTime / 100000;
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%02lld", hundredths / 360000 % 100, hundredths / 6000 % 60,
                hundredths / 100 % 60, hundredths % 100);
  canvas.Text(text, 4 * scale, 16 * scale, scale);

  const GUID& subtype = format.subtype;
  if (subtype == MEDIASUBTYPE_I420 || subtype == MEDIASUBTYPE_YV12)
    PackPlanar(canvas, width, height, subtype == MEDIASUBTYPE_I420, data);
  else if (subtype == MEDIASUBTYPE_YUY2 || subtype == MEDIASUBTYPE_UYVY)
    PackPacked(canvas, width, height, subtype == MEDIASUBTYPE_YUY2, data);
  else if (subtype == MEDIASUBTYPE_RGB24 || subtype == MEDIASUBTYPE_RGB32)
    PackRgb(canvas, width, height, bitmap->biHeight > 0, subtype == MEDIASUBTYPE_RGB24 ? 3 : 4, data);
  else
    return false;
  return true;
}
