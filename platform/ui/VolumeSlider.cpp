/*
 * Draws a horizontal slider by hand and tracks a drag of its thumb: a left press on the thumb
 * records where it was gripped, each move turns the pointer into a value, and the left release
 * ends the drag. Painting and hit testing both use ThumbRect, so the thumb is gripped where it is
 * drawn.
 */
#include "platform/ui/VolumeSlider.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "platform/ui/Bitmaps.h"
#include "platform/ui/DarkPalette.h"
#include "platform/ui/GdiDrawing.h"

namespace {
constexpr int kThumb = 234, kDisabledThumb = 267;
}

VolumeSlider::VolumeSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setRange(0, 100);
  setFocusPolicy(Qt::StrongFocus);
}

QRect VolumeSlider::ThumbRect() const {
  const QSize thumb = LoadBitmapResource(kThumb).size();
  const int x = maximum() > 0 ? (width() - thumb.width()) * value() / maximum() : 0;
  return QRect(QPoint(x, 1), thumb);
}

void VolumeSlider::paintEvent(QPaintEvent*) {
  const int width = this->width();
  QPainter painter(this);
  painter.fillRect(rect(), QColor(dark::kField));
  Polyline(painter, {{4, 6}, {width - 4, 6}}, dark::kShadow);
  Polyline(painter, {{4, 8}, {width - 4, 8}}, dark::kFrame);
  painter.drawImage(ThumbRect().topLeft(), LoadBitmapResource(isEnabled() ? kThumb : kDisabledThumb));
  if (hasFocus()) DrawFocusRect(painter, rect());
}

void VolumeSlider::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  setFocus(Qt::MouseFocusReason);
  const QPoint point = event->position().toPoint();
  const QRect thumb = ThumbRect();
  if (thumb.contains(point)) {
    dragging_ = true;
    drag_offset_ = point.x() - thumb.left();
  }
}

void VolumeSlider::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  const int a = width() - LoadBitmapResource(kThumb).width();
  // A slider no wider than its thumb has no travel, and the rounding below would divide by zero.
  if (a <= 0) return;
  // Taking off the grip offset keeps the thumb from jumping to the pointer. Adding a / 2 rounds to
  // the nearest step: with a = 111 and p = 57 the value is (5700 + 55) / 111 = 51.
  const int p = std::clamp(static_cast<int>(event->position().x()) - drag_offset_, 0, a);
  setValue((p * 100 + a / 2) / a);
}

void VolumeSlider::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) dragging_ = false;
}
