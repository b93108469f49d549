/*
 * Paints the whole control from its current size and enabled state, filling the panel colour first
 * so that the rounded face is drawn over it.
 */
#include "platform/ui/CSpinControl.h"

#include <QPainter>

#include "platform/ui/DarkPalette.h"
#include "platform/ui/GdiDrawing.h"

CSpinControl::CSpinControl(QWidget* parent) : UpDownControl(parent) {}

void CSpinControl::paintEvent(QPaintEvent*) {
  const int width = this->width(), mid = height() / 2, cx = width / 2;
  QPainter painter(this);
  painter.fillRect(rect(), QColor(dark::kPanel));
  FillRoundRect(painter, ToRect(rect()), dark::kShadow, dark::kFrame, 8);
  Polyline(painter, {{1, mid}, {width - 1, mid}}, dark::kSpinMiddle);
  const QRgb arrow = isEnabled() ? dark::kArrow : dark::kDisabledArrow;
  // At width 16 and height 20 the tip is at (8,4) and the base runs from x = 6 to 10 at y = 7.
  FillPolygon(painter, {{cx, mid - 6}, {cx - 2, mid - 3}, {cx + 2, mid - 3}}, arrow);
  FillPolygon(painter, {{cx, mid + 6}, {cx - 2, mid + 3}, {cx + 2, mid + 3}}, arrow);
}
