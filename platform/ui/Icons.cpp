/*
 * Paints the program's icon in code instead of loading it from a file, and hands it out by
 * resource number. Number 128 gives the icon; any other number gives a null image.
 */
#include "platform/ui/Icons.h"

namespace {
// A lens in the About picture's blue on a dark rounded body, with a light glint.
QImage ProgramIcon() {
  QImage icon(kSystemIconSize, kSystemIconSize, QImage::Format_ARGB32);
  icon.fill(Qt::transparent);
  QPainter painter(&icon);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
  painter.setBrush(QColor(0x2D, 0x2D, 0x2D));
  // The half-pixel offsets put the one-pixel pen on pixel centres, which keeps the straight edges
  // sharp under antialiasing.
  painter.drawRoundedRect(QRectF(1.5, 4.5, 29, 23), 5, 5);
  painter.setPen(QPen(QColor(0xCC, 0xCC, 0xCC), 2));
  painter.setBrush(QColor(38, 82, 152));
  painter.drawEllipse(QPointF(16, 16), 8, 8);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(236, 150, 32));
  painter.drawEllipse(QPointF(26, 8.5), 1.5, 1.5);
  painter.setBrush(QColor(0xF0, 0xF0, 0xF0));
  painter.drawEllipse(QPointF(13.5, 13.5), 2, 2);
  return icon;
}
}  // namespace

const QImage& LoadIconResource(int number) {
  // Painted once, on the first call; both images are static, so the returned reference stays valid
  // after the call.
  static const QImage program = ProgramIcon();
  static const QImage none;
  return number == 128 ? program : none;
}

void DrawIcon(QPainter& painter, int x, int y, const QImage& icon) { painter.drawImage(x, y, icon); }
