/*
 * Draws the picture in two passes: PaintOpaquePart paints the panel, its texts and the level bars
 * into an image without alpha, then AboutPicture builds a second image pixel by pixel.
 * DistanceOutside decides first whether a pixel belongs to the shadow; the rest is either lens,
 * one blue with varying alpha, or a copy of the painted panel. Nothing is kept between calls, so
 * each call draws everything again.
 */
#include "platform/ui/AboutPicture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "platform/ui/Fonts.h"

namespace {

constexpr int kWidth = 584, kHeight = 282;
constexpr int kLeft = 7, kTop = 2, kRight = 576, kBottom = 269;  // the opaque part, right and bottom outside
constexpr double kCorner = 14, kShadow = 8;
constexpr double kLensX = 490, kLensY = 150, kLensRadius = 58;

// Distance from the pixel's centre to the rounded opaque part; 0 inside.
double DistanceOutside(int x, int y) {
  // Clamping to the rectangle of the corner centres, (21, 16) to (562, 255), lets one formula
  // serve edges and corners. Pixel (7, 2) has its centre 13.5 from (21, 16) each way, so it is
  // 19.1 - 14 = 5.1 outside and gets shadow, not paper.
  const double px = x + 0.5, py = y + 0.5;
  const double cx = std::clamp(px, kLeft + kCorner, kRight - kCorner);
  const double cy = std::clamp(py, kTop + kCorner, kBottom - kCorner);
  return std::max(0.0, std::hypot(px - cx, py - cy) - kCorner);
}

void PaintOpaquePart(QImage& image) {
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient paper(0, kTop, 0, kBottom);
  paper.setColorAt(0, QColor(250, 251, 253));
  paper.setColorAt(1, QColor(208, 222, 240));
  painter.fillRect(QRect(kLeft, kTop, kRight - kLeft, kBottom - kTop), paper);
  QLinearGradient band(0, kTop, 0, 92);
  band.setColorAt(0, QColor(18, 36, 84));
  band.setColorAt(1, QColor(38, 82, 152));
  painter.fillRect(QRect(kLeft, kTop, kRight - kLeft, 92 - kTop), band);
  painter.fillRect(QRect(kLeft, 92, kRight - kLeft, 3), QColor(236, 150, 32));
  // Without the font the picture is still made, only lacking this text.
  if (std::optional<QFont> name = CreateFontByFace(u"Arial", 44, 700)) {
    painter.setFont(*name);
    painter.setPen(QColor(255, 255, 255));
    painter.drawText(QRect(30, 14, 420, 52), Qt::AlignLeft | Qt::AlignVCenter, "Quenmark Lumivex");
  }
  if (std::optional<QFont> line = CreateFontByFace(u"Arial", 18, 400)) {
    painter.setFont(*line);
    painter.setPen(QColor(190, 210, 240));
    painter.drawText(QRect(32, 62, 420, 24), Qt::AlignLeft | Qt::AlignVCenter, "Live Encoder");
  }
  // Three bars of a level meter under the version line.
  for (int bar = 0; bar < 3; ++bar)
    painter.fillRect(QRect(27 + bar * 22, 150 - bar * 10, 16, 40 + bar * 10), QColor(38, 82, 152, 255 - bar * 50));
  painter.fillRect(QRect(27, 200, 380, 2), QColor(38, 82, 152));
}

}  // namespace

QImage AboutPicture() {
  QImage opaque(kWidth, kHeight, QImage::Format_RGB32);
  opaque.fill(Qt::black);
  PaintOpaquePart(opaque);
  QImage picture(kWidth, kHeight, QImage::Format_ARGB32);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double outside = DistanceOutside(x, y);
      if (outside > 0) {
        // Squaring softens the fall-off: 4 pixels out, fade is 0.5 and alpha int(42.5) = 42; from
        // 8 pixels on it is 0.
        const double fade = std::max(0.0, 1.0 - outside / kShadow);
        picture.setPixel(x, y, qRgba(0, 0, 0, int(170 * fade * fade)));
        continue;
      }
      const double lens = std::hypot(x + 0.5 - kLensX, y + 0.5 - kLensY);
      // Alpha climbs from 120 at the centre to 173 at radius 52, then jumps to 230 for the rim.
      if (lens < kLensRadius) {
        // The lens lets the screen through: brighter towards its rim.
        const int alpha = lens > kLensRadius - 6 ? 230 : 120 + int(60 * lens / kLensRadius);
        picture.setPixel(x, y, qRgba(60, 130, 220, alpha));
        continue;
      }
      picture.setPixel(x, y, opaque.pixel(x, y) | 0xFF000000u);
    }
  }
  return picture;
}
