/*
 * Turns one raw video frame into an opaque image of its source rectangle. The subtype picks the
 * pixel layout and the format block gives the size; FramePicture checks both, and the length of
 * the data, before it reads a pixel, then clips the rectangle and converts row by row. Planar
 * frames have a loop of their own, which does the same arithmetic as YuvToRgb, and the other
 * layouts are decoded one pixel at a time. A frame that fails a check gives a null image.
 */
#include "platform/ui/VideoPicture.h"

#include <algorithm>
#include <cstdlib>

#include "platform/dshow/Formats.h"
#include "platform/dshow/Guids.h"

namespace {

enum class Layout { kNone, kRgb32, kRgb24, kRgb565, kRgb555, kYuy2, kUyvy, kI420, kYv12 };

Layout LayoutOf(const GUID& subtype) {
  if (subtype == MEDIASUBTYPE_RGB32 || subtype == MEDIASUBTYPE_ARGB32) return Layout::kRgb32;
  if (subtype == MEDIASUBTYPE_RGB24) return Layout::kRgb24;
  if (subtype == MEDIASUBTYPE_RGB565) return Layout::kRgb565;
  if (subtype == MEDIASUBTYPE_RGB555) return Layout::kRgb555;
  if (subtype == MEDIASUBTYPE_YUY2) return Layout::kYuy2;
  if (subtype == MEDIASUBTYPE_UYVY) return Layout::kUyvy;
  if (subtype == MEDIASUBTYPE_I420 || subtype == MEDIASUBTYPE_IYUV) return Layout::kI420;
  if (subtype == MEDIASUBTYPE_YV12) return Layout::kYv12;
  return Layout::kNone;
}

const BITMAPINFOHEADER* BitmapOf(const AM_MEDIA_TYPE& type) {
  if (!type.pbFormat) return nullptr;
  // The block is read as a header only when its type matches and it is long enough to hold one.
  if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER))
    return &reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
  if (type.formattype == FORMAT_VideoInfo2 && type.cbFormat >= sizeof(VIDEOINFOHEADER2))
    return &reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat)->bmiHeader;
  return nullptr;
}

// RGB rows are padded to 4 bytes.
long RgbStride(long width, int bytesPerPixel) { return (width * bytesPerPixel + 3) & ~3L; }

int Clamp(int value) { return std::clamp(value, 0, 255); }

// ITU-R BT.601, video range.
QRgb YuvToRgb(int y, int u, int v) {
  // Fixed point with 8 fraction bits, where adding 128 rounds. With neutral chroma, luma 16 gives
  // 0 and 235 gives 65390 >> 8 = 255; luma 255 gives 278, which is why the results are clamped.
  const int c = 298 * (y - 16);
  const int d = u - 128;
  const int e = v - 128;
  return qRgb(Clamp((c + 409 * e + 128) >> 8), Clamp((c - 100 * d - 208 * e + 128) >> 8),
              Clamp((c + 516 * d + 128) >> 8));
}

QRgb FromRgb565(unsigned value) {
  // Scaling by 255 / 31 takes the full value 31 to 255, where a plain shift would stop at 248; 16
  // becomes 131.
  return qRgb((value >> 11 & 0x1F) * 255 / 31, (value >> 5 & 0x3F) * 255 / 63, (value & 0x1F) * 255 / 31);
}
QRgb FromRgb555(unsigned value) {
  return qRgb((value >> 10 & 0x1F) * 255 / 31, (value >> 5 & 0x1F) * 255 / 31, (value & 0x1F) * 255 / 31);
}

// The bytes a picture of the layout needs.
long NeededBytes(Layout layout, long width, long height) {
  switch (layout) {
    case Layout::kRgb32: return RgbStride(width, 4) * height;
    // Five pixels take 15 bytes, padded to 16, so four such rows need 64.
    case Layout::kRgb24: return RgbStride(width, 3) * height;
    case Layout::kRgb565:
    case Layout::kRgb555: return RgbStride(width, 2) * height;
    case Layout::kYuy2:
    case Layout::kUyvy: return width * 2 * height;
    case Layout::kI420:
    // Each chroma plane has half the width and half the height, rounded down: a 4 by 4 picture
    // needs 16 + 2 * 4 = 24 bytes.
    case Layout::kYv12: return width * height + 2 * ((width / 2) * (height / 2));
    case Layout::kNone: break;
  }
  return 0;
}

}  // namespace

QImage FramePicture(const VideoFrame& frame) {
  if (!frame.type || !frame.data) return {};
  const BITMAPINFOHEADER* bitmap = BitmapOf(*frame.type);
  const Layout layout = LayoutOf(frame.type->subtype);
  if (!bitmap || layout == Layout::kNone || bitmap->biWidth <= 0 || bitmap->biHeight == 0) return {};
  const long width = bitmap->biWidth;
  const long height = std::labs(bitmap->biHeight);
  // The whole picture must be there even when only a part is wanted, because rows and planes are
  // located from its full size.
  if (frame.length < NeededBytes(layout, width, height)) return {};
  const bool planar = layout == Layout::kI420 || layout == Layout::kYv12;
  // With a side of one pixel the chroma planes are empty, and the limits on the chroma row or
  // column below would become -1.
  if (planar && (width < 2 || height < 2)) return {};

  RECT part = frame.source;
  part.left = std::max<LONG>(part.left, 0);
  part.top = std::max<LONG>(part.top, 0);
  part.right = std::min<LONG>(part.right, width);
  part.bottom = std::min<LONG>(part.bottom, height);
  // In a picture 640 wide, 600 to 700 is clipped to 600 to 640. A rectangle that is empty or
  // wholly outside selects the whole picture instead.
  if (part.right <= part.left || part.bottom <= part.top) part = {0, 0, LONG(width), LONG(height)};

  // RGB with a positive height is stored bottom row first; YUV always from the top.
  const bool rgb = layout == Layout::kRgb32 || layout == Layout::kRgb24 || layout == Layout::kRgb565 ||
                   layout == Layout::kRgb555;
  const bool bottomUp = rgb && bitmap->biHeight > 0;
  const BYTE* data = frame.data;
  const long lumaSize = width * height;
  const long chromaSize = (width / 2) * (height / 2);
  // YV12 stores V before U. In a 4 by 4 picture I420 has U at byte 16 and V at 20, and YV12 the
  // reverse.
  const BYTE* uPlane = data + lumaSize + (layout == Layout::kYv12 ? chromaSize : 0);
  const BYTE* vPlane = data + lumaSize + (layout == Layout::kYv12 ? 0 : chromaSize);

  // Opaque pixels in the format the window's backing store draws without a conversion.
  QImage picture(part.right - part.left, part.bottom - part.top, QImage::Format_ARGB32_Premultiplied);
  for (long y = part.top; y < part.bottom; ++y) {
    auto* out = reinterpret_cast<QRgb*>(picture.scanLine(int(y - part.top)));
    const long row = bottomUp ? height - 1 - y : y;
    if (planar) {
      // The previews' usual format: one chroma pair for two pixels.
      const BYTE* luma = data + row * width;
      // An odd last row has no chroma row of its own and shares the one above: with height 5, row
      // 4 would ask for chroma row 2 and gets 1. Columns are limited the same way.
      const long chromaRow = std::min(row / 2, height / 2 - 1) * (width / 2);
      // The chroma terms once for the pair of pixels that shares them.
      long shared = -1;
      int red = 0, green = 0, blue = 0;
      for (long x = part.left; x < part.right; ++x, ++out) {
        const long chroma = chromaRow + std::min(x / 2, width / 2 - 1);
        if (chroma != shared) {
          shared = chroma;
          const int d = uPlane[chroma] - 128, e = vPlane[chroma] - 128;
          // The rounding 128 is already in these sums, so each pixel only adds its luma term. A
          // change to the factors must be made in YuvToRgb too, or planar and packed frames would
          // differ in colour.
          red = 409 * e + 128, green = -100 * d - 208 * e + 128, blue = 516 * d + 128;
        }
        const int c = 298 * (luma[x] - 16);
        *out = qRgb(Clamp((c + red) >> 8), Clamp((c + green) >> 8), Clamp((c + blue) >> 8));
      }
      continue;
    }
    for (long x = part.left; x < part.right; ++x, ++out) {
      switch (layout) {
        case Layout::kRgb32: {
          // The bytes are blue, green, red; the fourth is ignored, so ARGB32 frames come out
          // opaque too.
          const BYTE* p = data + row * RgbStride(width, 4) + x * 4;
          *out = qRgb(p[2], p[1], p[0]);
          break;
        }
        case Layout::kRgb24: {
          const BYTE* p = data + row * RgbStride(width, 3) + x * 3;
          *out = qRgb(p[2], p[1], p[0]);
          break;
        }
        case Layout::kRgb565:
        case Layout::kRgb555: {
          const BYTE* p = data + row * RgbStride(width, 2) + x * 2;
          const unsigned value = p[0] | unsigned(p[1]) << 8;
          *out = layout == Layout::kRgb565 ? FromRgb565(value) : FromRgb555(value);
          break;
        }
        case Layout::kYuy2:
        case Layout::kUyvy: {
          // Two pixels share four bytes. Pixel 5 uses the group at byte 8 of its row, with its
          // luma at byte 10 in YUY2 and byte 11 in UYVY.
          const BYTE* pair = data + row * width * 2 + (x & ~1L) * 2;
          const bool yuy2 = layout == Layout::kYuy2;
          const int luma = yuy2 ? pair[(x & 1) * 2] : pair[(x & 1) * 2 + 1];
          *out = YuvToRgb(luma, yuy2 ? pair[1] : pair[0], yuy2 ? pair[3] : pair[2]);
          break;
        }
        default: break;  // planar above
      }
    }
  }
  return picture;
}
