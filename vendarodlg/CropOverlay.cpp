/*
 * Paints the mask in layers: a black ground, the white crop rectangle, then the corner and edge
 * squares, which stay visible because they are drawn last.
 */
#include "vendarodlg/CropOverlay.h"

#include <QPainter>

#include "platform/ui/GdiDrawing.h"

void PaintCropOverlay(QImage& picture, bool crop, const CropMargins& m) {
  QPainter painter(&picture);
  if (!crop) {
    painter.fillRect(picture.rect(), Qt::white);
    return;
  }
  painter.fillRect(picture.rect(), Qt::black);
  const int right = picture.width() - m.right;
  const int bottom = picture.height() - m.bottom;
  // QRect includes both corner points, hence the - 1: with width 100 and a right margin of 10,
  // right is 90 and the last white column 89.
  painter.fillRect(QRect(QPoint(m.left, m.top), QPoint(right - 1, bottom - 1)), Qt::white);
  // 10 x 10 frames centred on the points.
  const auto square = [&](int x, int y, QRgb colour) { FrameRect(painter, MakeRect(x - 5, y - 5, x + 5, y + 5), 1, colour); };
  for (const int x : {m.left, right}) {
    for (const int y : {m.top, bottom}) square(x, y, qRgb(0xFE, 0xFE, 0xFE));
  }
  const int middleX = (m.left + right) / 2;
  const int middleY = (m.top + bottom) / 2;
  square(middleX, m.top, qRgb(0x00, 0x80, 0x80));
  square(middleX, bottom, qRgb(0x00, 0x80, 0x80));
  square(m.left, middleY, qRgb(0x00, 0x80, 0x80));
  square(right, middleY, qRgb(0x00, 0x80, 0x80));
}
