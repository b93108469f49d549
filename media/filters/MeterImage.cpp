/*
 * Draws one channel's level meter into a video frame. DrawMeter checks the frame's geometry, picks
 * the axis and has MeterBar::Of turn the fill fraction and the decibel boundaries into positions.
 * It then asks PositionColour for the colour of one position at a time, which WritePixel encodes
 * for the subtype. Position 0 is the quiet end of the bar throughout; only DrawMeter maps
 * positions to lines or columns.
 */
#include "media/filters/MeterImage.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "media/framework/VideoInfo.h"
#include "platform/dshow/Guids.h"

namespace ryxds {

namespace {

bool Segmented(const MeterSettings& settings) {
  // A segment length below 1 would divide by zero: such a bar has no segments.
  return (settings.flags & kMeterSegmented) && settings.segmentLength >= 1;
}

// The last position of the segment that holds x (x' = ceil(x / s) x s - 1 for x >= 0).
int SegmentEnd(int x, int s) { return (x + s - 1) - ((x + s - 1) % s) - 1; }

int BitsOf(REFGUID subtype) {
  if (subtype == MEDIASUBTYPE_RGB32) return 32;
  if (subtype == MEDIASUBTYPE_RGB24) return 24;
  if (subtype == MEDIASUBTYPE_RGB555 || subtype == MEDIASUBTYPE_RGB565) return 16;
  return 0;
}

void StoreWord(BYTE* pixel, unsigned word) {
  pixel[0] = static_cast<BYTE>(word);
  pixel[1] = static_cast<BYTE>(word >> 8);
}

}  // namespace

MeterBar MeterBar::Of(const MeterSettings& settings, float fraction, int length) {
  MeterBar bar;
  bar.length = length;
  // A fraction of 1 gives lit = length, one beyond the last position, so the whole bar is lit.
  bar.lit = static_cast<int>(std::trunc(fraction * length));
  const float n = static_cast<float>(length);
  const float bottom = settings.scaleBottom;
  // Maps decibels linearly to positions, rounded to nearest. With a bottom of -40, a boundary of
  // -12 and 96 positions, 96 x 28 / 40 = 67.2 becomes 67.
  bar.boundary1 = static_cast<int>(std::trunc(n * (bottom - settings.zoneBoundary1) / bottom + 0.5f));
  bar.boundary2 = static_cast<int>(std::trunc(n * (bottom - settings.zoneBoundary2) / bottom + 0.5f));
  if (Segmented(settings)) {
    const int s = settings.segmentLength;
    // Rounds to whole segments: with segments of 4, 48 becomes 47 and 49 becomes 51, while 0
    // becomes -1.
    bar.lit = SegmentEnd(bar.lit, s);
    bar.boundary1 = SegmentEnd(bar.boundary1, s);
    bar.boundary2 = SegmentEnd(bar.boundary2, s);
  }
  return bar;
}

MeterColour BlendColour(MeterColour from, MeterColour to, int c, int d) {
  // The division below is by d - 1, which would be zero for a single position.
  if (d <= 1) return from;
  MeterColour blended = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int a = static_cast<int>((from >> shift) & 0xFF), b = static_cast<int>((to >> shift) & 0xFF);
    // Adding half the divisor rounds to nearest: from 0 to 255 with d = 5, c = 2 gives (510 + 2) /
    // 4 = 128. With c between 0 and d - 1 the result stays within a byte.
    const int x = (a * (d - 1 - c) + b * c + (d - 1) / 2) / (d - 1);
    blended |= static_cast<MeterColour>(x & 0xFF) << shift;
  }
  return blended;
}

MeterColour PositionColour(const MeterSettings& settings, const MeterBar& bar, int i) {
  // Gaps are tested before the lit length, so they also show in the unlit part of the bar.
  if (Segmented(settings) && (i + 1) % settings.segmentLength == 0) return settings.gap;
  if (i > bar.lit) return settings.background;
  const bool gradient = settings.flags & kMeterGradient;
  const int n = bar.length, b1 = bar.boundary1, b2 = bar.boundary2;
  switch (settings.flags & kMeterZoneMode) {
    case 2:
      if (i < b1) return settings.zone1;
      return gradient ? BlendColour(settings.zone1, settings.zone2, i - b1, n - b1) : settings.zone2;
    case 3:
      if (i < b1) return settings.zone1;
      if (i < b2) return gradient ? BlendColour(settings.zone1, settings.zone2, i - b1, b2 - b1) : settings.zone2;
      // Zone 3 starts from zone 2's colour, the one at which zone 2's gradient ended, so the
      // colour does not jump at the boundary.
      return gradient ? BlendColour(settings.zone2, settings.zone3, i - b2, n - b2) : settings.zone3;
    default:
      // One zone, and any mode other than 2 or 3.
      return settings.zone1;
  }
}

// The colour has red in its low byte, while the 24 and 32-bit frames store blue first, so the
// components are reversed here.
void WritePixel(REFGUID subtype, MeterColour colour, BYTE* pixel) {
  const unsigned r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
  if (subtype == MEDIASUBTYPE_RGB32 || subtype == MEDIASUBTYPE_RGB24) {
    pixel[0] = static_cast<BYTE>(b);
    pixel[1] = static_cast<BYTE>(g);
    pixel[2] = static_cast<BYTE>(r);
    if (subtype == MEDIASUBTYPE_RGB32) pixel[3] = 0;
  } else if (subtype == MEDIASUBTYPE_RGB555) {
    // Each component keeps its top 5 bits: pure red becomes 31 << 10 = 0x7C00, stored as the bytes
    // 00 7C.
    StoreWord(pixel, (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
  } else if (subtype == MEDIASUBTYPE_RGB565) {
    // Green keeps 6 bits here, which moves red up to bit 11.
    StoreWord(pixel, (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
  }
}

// The vertical flag wins when both flags are set. With neither, the configured size decides, not
// the frame's, and a square meter is vertical.
bool IsVerticalMeter(const MeterSettings& settings) {
  if (settings.flags & kMeterVertical) return true;
  if (settings.flags & kMeterHorizontal) return false;
  return settings.meterHeight >= settings.meterWidth;
}

HRESULT DrawMeter(const MeterSettings& settings, float fraction, const AM_MEDIA_TYPE& type, BYTE* buffer, LONG size,
                  std::vector<BYTE>& row) {
  const VIDEOINFOHEADER* info = ryxcommon::DS::GetVideoInfoHeader(&type);
  if (!info || !buffer) return E_INVALIDARG;
  const BITMAPINFOHEADER& header = info->bmiHeader;
  const RECT& source = info->rcSource;
  // An empty source rectangle stands for the whole frame.
  const bool hasSource = source.right > source.left && source.bottom > source.top;
  const int width = hasSource ? source.right - source.left : header.biWidth;
  const int height = hasSource ? source.bottom - source.top : std::abs(header.biHeight);
  const int bits = BitsOf(type.subtype);
  const int pixelBytes = bits / 8;
  // Rows are padded to four bytes and follow the frame's full width, not the source rectangle's:
  // 97 pixels of RGB24 take 291 bytes and a stride of 292.
  const LONG stride = ((header.biWidth * bits + 31) / 32) * 4;
  // The drawing must stay inside the buffer and each row inside its stride.
  if (width <= 0 || height <= 0 || width > header.biWidth || height > std::abs(header.biHeight) ||
      static_cast<long long>(stride) * height > size)
    return E_INVALIDARG;
  // Another subtype leaves the buffer untouched and still succeeds, but only after its dimensions
  // have passed the check above.
  if (pixelBytes == 0) return S_OK;

  if (IsVerticalMeter(settings)) {
    const MeterBar bar = MeterBar::Of(settings, fraction, height);
    // A positive biHeight means the first line in memory is the bottom of the picture, where
    // position 0 belongs. A top-down frame has to be flipped, and so has a reversed meter; when
    // both apply they cancel out.
    const bool flipped = (header.biHeight < 0) != ((settings.flags & kMeterReversed) != 0);
    for (int i = 0; i < height; ++i) {
      const MeterColour colour = PositionColour(settings, bar, i);
      BYTE* line = buffer + static_cast<size_t>(flipped ? height - 1 - i : i) * stride;
      for (int x = 0; x < width; ++x) WritePixel(type.subtype, colour, line + x * pixelBytes);
    }
    return S_OK;
  }
  // One row drawn once, sized from the frame's row, then copied to every row.
  row.assign(static_cast<size_t>(stride), 0);
  const MeterBar bar = MeterBar::Of(settings, fraction, width);
  const bool reversed = settings.flags & kMeterReversed;
  for (int i = 0; i < width; ++i)
    WritePixel(type.subtype, PositionColour(settings, bar, i), row.data() + (reversed ? width - 1 - i : i) * pixelBytes);
  // The copy covers the full stride, so the bytes beyond the bar's width become zero. The sign of
  // biHeight does not matter here, because the rows are identical.
  for (int y = 0; y < height; ++y) std::memcpy(buffer + static_cast<size_t>(y) * stride, row.data(), row.size());
  return S_OK;
}

}  // namespace ryxds
