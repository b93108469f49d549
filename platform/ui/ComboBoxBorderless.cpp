/*
 * Paints the closed combo box itself and leaves the popup's items to a ComboItemDelegate. Field
 * and list share the text drawing helper but use separate looks, so their text offsets can differ.
 */
#include "platform/ui/ComboBoxBorderless.h"

#include <QPainter>

#include "platform/ui/ComboItemDelegate.h"
#include "platform/ui/DarkPalette.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/GdiDrawing.h"

namespace {
// List items 1 pixel down, the selection field's text 2 down.
constexpr ComboItemLook kListLook{dark::kHighlight, dark::kField, 0, QPoint(2, 1)};
constexpr ComboItemLook kFieldLook{dark::kHighlight, dark::kField, 0, QPoint(2, 2)};
}  // namespace

ComboBoxBorderless::ComboBoxBorderless(QWidget* parent) : QComboBox(parent) {
  setItemDelegate(new ComboItemDelegate(kListLook, this));
  UseDarkListColours(*this);
}

QSize ComboBoxBorderless::sizeHint() const {
  // A font height of 13 gives 21. Dialog::Create uses this height for combo boxes in place of the
  // template's.
  return QSize(QComboBox::sizeHint().width(), fontMetrics().height() + 2 + 6);
}

QSize ComboBoxBorderless::minimumSizeHint() const {
  return QSize(QComboBox::minimumSizeHint().width(), sizeHint().height());
}

void ComboBoxBorderless::paintEvent(QPaintEvent*) {
  const int right = width(), top = 0;
  QPainter painter(this);
  painter.fillRect(rect(), QColor(dark::kField));
  painter.setFont(ParentFont(this));
  // Without a selection only the background and arrow appear.
  if (currentIndex() >= 0) DrawComboItemText(painter, rect(), kFieldLook, currentText(), dark::kItemText);

  // Painted after the text, so a long entry is cut off before the arrow instead of running under
  // it.
  painter.fillRect(right - 19, 0, 19, height(), QColor(dark::kField));
  FillPolygon(painter, {{right - 14, top + 9}, {right - 6, top + 9}, {right - 10, top + 13}}, dark::kArrow);
  FrameRect(painter, MakeRect(1, 1, right - 1, height()), 2, dark::kField);
}
