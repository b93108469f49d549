/*
 * Supplies what a comparison of the plane and pixel conversions with libswscale needs: the
 * reference converter, tables that pair each conversion with its libswscale format, and a test
 * picture. A caller takes a row from a table, runs the plain or the SIMD function of that row, and
 * has an SwsConverter for the same formats produce the picture to compare with. The tables are
 * built on first use and live until the program ends, so references to them stay valid.
 */
#include "SwsReference.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <cmath>
#include <stdexcept>

namespace ryxds::testing {

// Both sides have the same size, so only the pixel format changes; the bilinear flag then matters
// just for chroma that is stored at another resolution.
SwsConverter::SwsConverter(int width, int height, AVPixelFormat from, AVPixelFormat to)
    : height_(height),
      context_(sws_getContext(width, height, from, width, height, to, SWS_BILINEAR, nullptr, nullptr, nullptr)) {
  // A throw from the constructor means the destructor does not run, and with a null context there
  // is nothing to free.
  if (context_ == nullptr) {
    throw std::runtime_error("sws_getContext refused the conversion");
  }
}

SwsConverter::~SwsConverter() {
  sws_freeContext(context_);
}

void SwsConverter::Run(const std::uint8_t* const source[4], const int sourceStride[4], std::uint8_t* const out[4],
                       const int outStride[4]) {
  // The whole picture goes in as one slice from row 0, which is why the height is kept from
  // construction.
  sws_scale(context_, source, sourceStride, 0, height_, out, outStride);
}

const std::vector<OutputConversion>& OutputConversions() {
#ifdef LV_COLOR_SIMD
// Without SIMD the second function of a row is the plain one again, so the tables keep their shape
// and users need no condition of their own.
#define LV_SIMD_OR(plain, simd) simd
#else
#define LV_SIMD_OR(plain, simd) plain
#endif
  // The last number is the bytes per packed pixel, 0 for the planar formats. RGB24 and RGB32 are
  // paired with BGR24 and BGRA because Windows stores blue first. YV12 and I420 share YUV420P, so
  // the swapped order of their chroma planes has to come from the plane pointers.
  static const std::vector<OutputConversion> conversions = {
      {"YV12", kColorYV12, PlanarToYv12_C, PlanarToYv12_C, AV_PIX_FMT_YUV420P, 0},
      {"I420", kColorI420, PlanarToI420_C, PlanarToI420_C, AV_PIX_FMT_YUV420P, 0},
      {"UYVY", kColorUYVY, PlanarToUyvy_C, LV_SIMD_OR(PlanarToUyvy_C, PlanarToUyvy_MMX), AV_PIX_FMT_UYVY422, 2},
      {"YUY2", kColorYUY2, PlanarToYuy2_C, LV_SIMD_OR(PlanarToYuy2_C, PlanarToYuy2_MMX), AV_PIX_FMT_YUYV422, 2},
      {"YVYU", kColorYVYU, PlanarToYvyu_C, LV_SIMD_OR(PlanarToYvyu_C, PlanarToYvyu_MMX), AV_PIX_FMT_YVYU422, 2},
      {"RGB555", kColorRGB555, PlanarToRgb555_C, LV_SIMD_OR(PlanarToRgb555_C, PlanarToRgb555_MMX), AV_PIX_FMT_RGB555LE, 2},
      {"RGB565", kColorRGB565, PlanarToRgb565_C, LV_SIMD_OR(PlanarToRgb565_C, PlanarToRgb565_MMX), AV_PIX_FMT_RGB565LE, 2},
      {"RGB24", kColorRGB24, PlanarToRgb24_C, LV_SIMD_OR(PlanarToRgb24_C, PlanarToRgb24_MMX), AV_PIX_FMT_BGR24, 3},
      {"RGB32", kColorRGB32, PlanarToRgb32_C, LV_SIMD_OR(PlanarToRgb32_C, PlanarToRgb32_MMX), AV_PIX_FMT_BGRA, 4},
  };
  return conversions;
}

const std::vector<InputConversion>& InputConversions() {
  static const std::vector<InputConversion> conversions = {
      {"RGB32", Rgb32ToPlanar_C, LV_SIMD_OR(Rgb32ToPlanar_C, Rgb32ToPlanar_MMX), AV_PIX_FMT_BGRA, 4},
      {"RGB24", Rgb24ToPlanar_C, LV_SIMD_OR(Rgb24ToPlanar_C, Rgb24ToPlanar_MMX), AV_PIX_FMT_BGR24, 3},
      {"UYVY", UyvyToPlanar_C, LV_SIMD_OR(UyvyToPlanar_C, UyvyToPlanar_MMX), AV_PIX_FMT_UYVY422, 2},
      {"YUY2", Yuy2ToPlanar_C, LV_SIMD_OR(Yuy2ToPlanar_C, Yuy2ToPlanar_MMX), AV_PIX_FMT_YUYV422, 2},
      {"YVYU", YvyuToPlanar_C, LV_SIMD_OR(YvyuToPlanar_C, YvyuToPlanar_MMX), AV_PIX_FMT_YVYU422, 2},
  };
#undef LV_SIMD_OR
  return conversions;
}

// The stride must hold at least width * bytesPerPixel bytes; what lies beyond the pixels in a row
// stays zero.
std::vector<std::uint8_t> SmoothPacked(const InputConversion& c, int width, int height, int stride) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stride) * height);
  const auto wave = [&](int x, int y, double phase) {
    const double r = std::hypot(x - width / 2.0, y - height / 2.0);
    // The amplitude grows from 40 at the left to just under 100 at the right, so values stay
    // between 27 and 227 and never wrap in a byte.
    return static_cast<std::uint8_t>(127.5 + 100 * std::sin(r / 18.0 + phase) * (0.4 + 0.6 * x / width));
  };
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = bytes.data() + static_cast<std::size_t>(stride) * y;
    for (int x = 0; x < width; ++x) {
      if (c.bytesPerPixel >= 3) {
        row[c.bytesPerPixel * x] = wave(x, y, 0);
        row[c.bytesPerPixel * x + 1] = wave(x, y, 2);
        row[c.bytesPerPixel * x + 2] = wave(x, y, 4);
        if (c.bytesPerPixel == 4) row[4 * x + 3] = 255;
      } else {
        // Luma at the format's luma bytes, chroma at the others, all smooth.
        const bool lumaEven = c.swsFormat != AV_PIX_FMT_UYVY422;
        // Scaled into the video range: 27 becomes 16 + 23 = 39 and 227 becomes 16 + 194 = 210,
        // inside 16 to 235.
        row[2 * x + (lumaEven ? 0 : 1)] = static_cast<std::uint8_t>(16 + wave(x, y, 0) * 219 / 255);
        // Both pixels of a pair use the even x, so the two chroma samples belong to one position,
        // and their different phases make a swap of U and V visible.
        row[2 * x + (lumaEven ? 1 : 0)] = static_cast<std::uint8_t>(16 + wave(x & ~1, y, (x & 1) ? 3 : 1) * 224 / 255);
      }
    }
  }
  return bytes;
}

}  // namespace ryxds::testing
