/*
 * Steps a position by one for each left press and draws the two arrow buttons. SetPos does the
 * clamping for SetRange and the mouse alike, but only the mouse press emits positionChanged, so
 * setting a position from code sends no signal.
 */
#include "platform/ui/UpDownControl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <algorithm>

UpDownControl::UpDownControl(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

void UpDownControl::SetRange(int lower, int upper) {
  lower_ = lower;
  upper_ = upper;
  SetPos(position_);
}

void UpDownControl::SetPos(int position) {
  position_ = std::clamp(position, std::min(lower_, upper_), std::max(lower_, upper_));
  update();
}

void UpDownControl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const bool up = event->position().y() < height() / 2.0;
  // For the upper half, a range of 0 to 100 gives 1 and a range of 100 to 0 gives -1.
  const int step = (up == (upper_ >= lower_)) ? 1 : -1;
  const int before = position_;
  SetPos(position_ + step);
  // At the end of the range the clamp undoes the step, and no signal is sent.
  if (position_ != before) emit positionChanged(position_);
}

void UpDownControl::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit endScroll();
}

void UpDownControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOption option;
  option.initFrom(this);
  const int half = height() / 2;
  for (const auto& [arrow, area] :
       {std::pair{QStyle::PE_IndicatorArrowUp, QRect(0, 0, width(), half)},
        std::pair{QStyle::PE_IndicatorArrowDown, QRect(0, half, width(), height() - half)}}) {
    option.rect = area;
    style()->drawPrimitive(QStyle::PE_PanelButtonTool, &option, &painter, this);
    style()->drawPrimitive(arrow, &option, &painter, this);
  }
}
