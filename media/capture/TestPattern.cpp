#include "media/capture/TestPattern.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The picture in full-resolution YUV, top row first: below the text band every row is the bar
// row, so only the band's rows are held and painted, and a packer writes a row that repeats the
// one before it as a copy of its own output.
class Canvas {
 public:
  Canvas(LONG width, LONG height, LONG bandRows)
      : width_(width), bandRows_(std::min(bandRows, height)), bar_(std::size_t(width)),
        band_(std::size_t(width) * bandRows_) {}

  void Bars(LONG shift) {
    for (LONG x = 0; x < width_; ++x) bar_[std::size_t(x)] = kBars[((x + shift) % width_) * 8 / width_];
    for (LONG y = 0; y < bandRows_; ++y) std::copy(bar_.begin(), bar_.end(), band_.begin() + std::ptrdiff_t(y) * width_);
  }

  // A white box with the text in black, its top-left corner at (left, top), inside the band.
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

  const Yuv* Row(LONG y) const { return y < bandRows_ ? band_.data() + std::size_t(y) * width_ : bar_.data(); }
  // Row y is the same picture row as row `other`.
  bool SameRow(LONG y, LONG other) const { return y >= bandRows_ && other >= bandRows_; }

 private:
  void Fill(LONG left, LONG top, LONG width, LONG height, const Yuv& colour) {
    for (LONG y = std::max<LONG>(top, 0); y < std::min(top + height, bandRows_); ++y)
      for (LONG x = std::max<LONG>(left, 0); x < std::min(left + width, width_); ++x)
        band_[std::size_t(y) * width_ + x] = colour;
  }

  const LONG width_, bandRows_;
  std::vector<Yuv> bar_, band_;
};

BYTE Clip(int value) { return static_cast<BYTE>(value < 0 ? 0 : value > 255 ? 255 : value); }

void ToRgb(const Yuv& p, BYTE* bgr) {
  const int c = p.y - 16, d = p.u - 128, e = p.v - 128;
  bgr[2] = Clip((298 * c + 409 * e + 128) >> 8);
  bgr[1] = Clip((298 * c - 100 * d - 208 * e + 128) >> 8);
  bgr[0] = Clip((298 * c + 516 * d + 128) >> 8);
}

// Rows 0 .. rows - 1 of `stride` bytes from `data`, canvas row `y * step` each: pack(row, out), or a
// copy of the previous output row where the canvas row repeats.
template <typename Pack>
void PackRows(const Canvas& canvas, LONG rows, LONG step, BYTE* data, std::ptrdiff_t stride, std::size_t bytes,
              Pack pack) {
  for (LONG y = 0; y < rows; ++y) {
    BYTE* out = data + y * stride;
    if (y > 0 && canvas.SameRow(y * step, (y - 1) * step))
      std::memcpy(out, out - stride, bytes);
    else
      pack(canvas.Row(y * step), out);
  }
}

void PackPlanar(const Canvas& canvas, LONG width, LONG height, bool uFirst, BYTE* data) {
  BYTE* luma = data;
  BYTE* first = luma + std::size_t(width) * height;
  BYTE* second = first + std::size_t(width / 2) * (height / 2);
  PackRows(canvas, height, 1, luma, width, std::size_t(width), [&](const Yuv* row, BYTE* out) {
    for (LONG x = 0; x < width; ++x) out[x] = row[x].y;
  });
  const LONG half = width / 2;
  PackRows(canvas, height / 2, 2, first, half, std::size_t(half), [&](const Yuv* row, BYTE* out) {
    for (LONG x = 0; x < half; ++x) out[x] = uFirst ? row[2 * x].u : row[2 * x].v;
  });
  PackRows(canvas, height / 2, 2, second, half, std::size_t(half), [&](const Yuv* row, BYTE* out) {
    for (LONG x = 0; x < half; ++x) out[x] = uFirst ? row[2 * x].v : row[2 * x].u;
  });
}

void PackPacked(const Canvas& canvas, LONG width, LONG height, bool yFirst, BYTE* data) {
  PackRows(canvas, height, 1, data, std::ptrdiff_t(width) * 2, std::size_t(width / 2) * 4,
           [&](const Yuv* row, BYTE* out) {
             for (LONG x = 0; x + 1 < width; x += 2, out += 4) {
               const Yuv& a = row[x];
               const Yuv& b = row[x + 1];
               if (yFirst) {
                 out[0] = a.y, out[1] = a.u, out[2] = b.y, out[3] = a.v;
               } else {
                 out[0] = a.u, out[1] = a.y, out[2] = a.v, out[3] = b.y;
               }
             }
           });
}

void PackRgb(const Canvas& canvas, LONG width, LONG height, bool bottomUp, int bytesPerPixel, BYTE* data) {
  const LONG stride = ((width * bytesPerPixel) + 3) & ~3;
  // Bottom-up, canvas row y is stored at row height - 1 - y: walk the stored rows backwards.
  BYTE* top = bottomUp ? data + std::size_t(height - 1) * stride : data;
  PackRows(canvas, height, 1, top, bottomUp ? -stride : stride, std::size_t(width) * bytesPerPixel,
           [&](const Yuv* row, BYTE* out) {
             for (LONG x = 0; x < width; ++x, out += bytesPerPixel) {
               ToRgb(row[x], out);
               if (bytesPerPixel == 4) out[3] = 0xFF;
             }
           });
}

}  // namespace

bool PaintTestPattern(const AM_MEDIA_TYPE& format, LONG frameNumber, REFERENCE_TIME streamTime, BYTE* data) {
  const BITMAPINFOHEADER* bitmap = ryxcommon::DS::GetBitmapInfoHeader(&format);
  if (!bitmap || !data) return false;
  const LONG width = bitmap->biWidth, height = std::labs(bitmap->biHeight);
  if (width <= 0 || height <= 0) return false;

  const LONG scale = std::max<LONG>(1, height / 120);
  // The two text boxes end at row 25 x scale.
  Canvas canvas(width, height, 25 * scale);
  canvas.Bars(frameNumber * 4);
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
