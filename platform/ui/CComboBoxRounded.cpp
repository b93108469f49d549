/*
 * Paints the closed combo box by hand, while QComboBox still keeps the items, the selection and
 * the drop-down list. Painting goes from back to front: field, selected text, arrow block, frames
 * and last the separator, so later steps cover the edges of earlier ones.
 */
#include "platform/ui/CComboBoxRounded.h"

#include <QPainter>

#include "platform/ui/ComboItemDelegate.h"
#include "platform/ui/DarkPalette.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/GdiDrawing.h"

namespace {
// Used by both the list's delegate and paintEvent, so the list and the field draw item text from
// the same values.
constexpr ComboItemLook kLook{dark::kFrame, dark::kGroupInner, 1, QPoint(4, -1)};
// Both size hints add 6 for the edges above and below, giving a height of 20 whatever the font.
constexpr int kFieldHeight = 14;
}  // namespace

CComboBoxRounded::CComboBoxRounded(QWidget* parent, bool dark_surround)
    : QComboBox(parent), dark_surround_(dark_surround) {
  setFont(WithHeight(font(), 13));
  setItemDelegate(new ComboItemDelegate(kLook, this));
  UseDarkListColours(*this);
}

void CComboBoxRounded::SetDarkSurround(bool dark_surround) {
  dark_surround_ = dark_surround;
  update();
}

QSize CComboBoxRounded::sizeHint() const { return QSize(QComboBox::sizeHint().width(), kFieldHeight + 6); }

QSize CComboBoxRounded::minimumSizeHint() const {
  return QSize(QComboBox::minimumSizeHint().width(), kFieldHeight + 6);
}

void CComboBoxRounded::paintEvent(QPaintEvent*) {
  const int right = width(), top = 0, bottom = height();
  const RECT client = MakeRect(0, 0, right, bottom);
  QPainter painter(this);
  painter.fillRect(rect(), QColor(dark::kField));
  painter.setFont(ParentFont(this));
  if (currentIndex() >= 0) {
    // The selection field lies inside the system's 3-pixel edge.
    DrawComboItemText(painter, rect().adjusted(4, 4, -4, -4), kLook, currentText(),
                      isEnabled() ? dark::kItemText : dark::kDisabledArrow);
  }

  painter.fillRect(right - 19, 0, 19, bottom, QColor(dark::kFrame));
  // In a box 100 wide the arrow block starts at 81 and the triangle runs from 86 to 94, with its
  // tip at 90.
  FillPolygon(painter, {{right - 14, top + 8}, {right - 6, top + 8}, {right - 10, top + 12}},
              isEnabled() ? dark::kArrow : dark::kDisabledArrow);
  FrameRect(painter, client, 4, dark_surround_ ? dark::kField : dark::kPanel);
  FrameRect(painter, MakeRect(2, 2, right - 2, bottom - 2), 4, dark::kFrame, 8);
  FrameRect(painter, client, 1, dark::kBlack, 8);
  painter.fillRect(right - 19, 0, 1, bottom, QColor(dark::kArrowSeparator));
}
