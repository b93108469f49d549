/*
 * Draws a double-line box, with a gap in the top lines when there is a caption, and lets both
 * focus and mouse events pass it by.
 */
#include "platform/ui/CGroupBox.h"

#include <QPainter>
#include <utility>

#include "platform/ui/DarkPalette.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/GdiDrawing.h"

CGroupBox::CGroupBox(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CGroupBox::paintEvent(QPaintEvent*) {
  const int left = 0, top = 0, right = width(), bottom = height();
  const bool gap = !text().isEmpty();
  QPainter painter(this);
  for (const auto& [inset, colour] : {std::pair{1, dark::kGroupOuter}, std::pair{2, dark::kGroupInner}}) {
    const int l = left + inset, t = top + inset + 2, r = right - inset, b = bottom - inset;
    if (gap) {
      // Starts right of the gap, runs clockwise and stops left of it. At width 200 the gap spans x
      // = 10 to 108, whatever the caption's length.
      Polyline(painter, {{right - 92, t}, {r, t}, {r, b}, {l, b}, {l, t}, {left + 10, t}}, colour);
    } else {
      Polyline(painter, {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}}, colour);
    }
  }
  if (gap) {
    painter.setFont(ParentFont(this));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(left + 10, top - 3, right - left - 10, bottom - top), Qt::AlignLeft | Qt::AlignTop, text());
  }
}
