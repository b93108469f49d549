/*
 * Paints a button of variable width from a face of fixed width: both caps are copied through the
 * mask, a repeating slice fills the middle, and the caption goes on top. The face keeps its own
 * height, while the caption is centred in the widget's.
 */
#include "platform/ui/Button.h"

#include <QPainter>

#include "platform/ui/Bitmaps.h"
#include "platform/ui/DarkPalette.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/GdiDrawing.h"
#include "platform/ui/Window.h"

namespace {
constexpr int kMask = 201, kNormal = 202, kPressed = 203, kFocused = 204, kDisabled = 205;
constexpr int kCap = 8;
}  // namespace

Button::Button(QWidget* parent) : OwnerDrawButton(parent) {}

bool Button::FocusMessageGoesUp(bool) const {
  const int id = GetDlgCtrlID(this);
  return id == 1034 || id == 1147;
}

void Button::paintEvent(QPaintEvent*) {
  const int number = IsPressed() ? kPressed : !isEnabled() ? kDisabled : hasFocus() ? kFocused : kNormal;
  const QImage& face = LoadBitmapResource(number);
  const QImage& mask = LoadBitmapResource(kMask);
  const int width = this->width();
  QPainter painter(this);
  // At width 100 the left cap covers 0 to 7, the right cap 92 to 99 from face columns 73 to 80,
  // and the fill the 84 between; at 16 or less there is no middle.
  MaskedCopy(painter, 0, 0, face, mask, 0, kCap);
  MaskedCopy(painter, width - kCap, 0, face, mask, face.width() - kCap, kCap);
  if (width - 2 * kCap > 0) painter.fillRect(kCap, 0, width - 2 * kCap, face.height(), PatternBrush(face, kCap, kCap));

  const int inset = (height() - 13) / 2;
  painter.setFont(ParentFont(this));
  painter.setPen(QColor(isEnabled() ? dark::kCaption : dark::kFrame));
  painter.drawText(QRect(4, inset, width - 8, height() - 2 * inset), Qt::AlignCenter | Qt::TextSingleLine, text());
}
