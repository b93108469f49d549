/*
 * Turns a template's dialog units into pixels: the template yields a font, the font yields base
 * units, and MulDiv scales each coordinate by them.
 */
#include "platform/ui/DialogTemplate.h"

#include <QFontMetrics>
#include <cstdint>
#include <cstdlib>

#include "platform/ui/Fonts.h"

int MulDiv(int number, int numerator, int denominator) {
  // A zero denominator yields -1, which a caller cannot tell from a real result of -1.
  if (denominator == 0) return -1;
  const std::int64_t product = static_cast<std::int64_t>(number) * numerator;
  // Rounding is done on magnitudes and the sign put back afterwards: -7 * 1 / 2 gives (7 + 1) / 2
  // = 4, returned as -4.
  const std::int64_t half = std::llabs(denominator) / 2;
  const bool negative = (product < 0) != (denominator < 0);
  const std::int64_t magnitude = (std::llabs(product) + half) / std::llabs(denominator);
  return static_cast<int>(negative ? -magnitude : magnitude);
}

DialogBaseUnits GetDialogBaseUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const int letters_width = metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // Rounds the average of the 52 letters: a width of 338 gives 13, then (13 + 1) / 2 = 7 for an
  // average of 6.5.
  return {(letters_width / 26 + 1) / 2, CellHeight(font)};
}

QRect DialogUnitsToPixels(const QRect& units, DialogBaseUnits base) {
  return QRect(MulDiv(units.x(), base.x, 4), MulDiv(units.y(), base.y, 8), MulDiv(units.width(), base.x, 4),
               MulDiv(units.height(), base.y, 8));
}

QFont DialogFont(const DialogTemplate& dialog) {
  // Without any font installed the application's font keeps the dialog usable.
  return CreateFontByFace(dialog.font_face, PointSizeToHeight(dialog.point_size), 400).value_or(QFont());
}
