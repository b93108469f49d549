/*
 * Paints the button from a bitmap chosen by state, then the caption twice for its shadow. Nothing
 * is scaled: the bitmap keeps its own size and the caption box is derived from it, not from the
 * widget.
 */
#include "platform/ui/BitmapButton.h"

#include <QPainter>

#include "platform/ui/Bitmaps.h"
#include "platform/ui/DarkPalette.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Window.h"

BitmapButton::BitmapButton(QWidget* parent) : OwnerDrawButton(parent) {}

void BitmapButton::SetBitmaps(int normal, int pressed, int focus, int disabled) {
  normal_ = normal;
  pressed_ = pressed;
  focus_ = focus;
  disabled_ = disabled;
  update();
}

bool BitmapButton::FocusMessageGoesUp(bool backward) const { return !backward && GetDlgCtrlID(this) == 1225; }

void BitmapButton::paintEvent(QPaintEvent*) {
  // Pressed wins over disabled, and disabled over focus.
  const int number = IsPressed() ? pressed_ : !isEnabled() ? disabled_ : hasFocus() ? focus_ : normal_;
  const QImage& bitmap = LoadBitmapResource(number);
  QPainter painter(this);
  painter.drawImage(0, 0, bitmap);

  if (const auto font = CreateFontByFace(u"Tessarob", 17, 700)) {
    painter.setFont(*font);
  } else {
    ReportFontNotCreated();
  }
  // Centres a 13-pixel line: a bitmap 28 high gives inset 7 and a caption box 14 high.
  const int inset = (bitmap.height() - 13) / 2;
  const QRect caption(4, inset, bitmap.width() - 8, bitmap.height() - 2 * inset);
  constexpr int kFlags = Qt::AlignCenter | Qt::TextSingleLine;
  // The shadow goes first, one pixel up and left, so that the caption covers it.
  painter.setPen(QColor(dark::kShadow));
  painter.drawText(caption.translated(-1, -1), kFlags, text());
  painter.setPen(QColor(isEnabled() ? dark::kCaption : dark::kFrame));
  painter.drawText(caption, kFlags, text());
}
