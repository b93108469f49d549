/*
 * Picks a template's font, measures it into base units and scales dialog units by them, so the
 * units must come from the font the window really uses.
 */
#include "WindowTemplate.h"

#include <QFontMetrics>
#include <QLabel>
#include <cstdint>
#include <cstdlib>

#include "WindowFonts.h"

namespace {

// number * numerator / denominator, rounded to the nearest, halves away from zero.
int ScaleRounded(int number, int numerator, int denominator)
{
    const int64_t product = static_cast<int64_t>(number) * numerator;
    // Rounding works on the magnitude because integer division cuts toward zero: -1 * 6 / 4 gives
    // (6 + 2) / 4 = 2, then -2.
    const int64_t magnitude = (std::llabs(product) + denominator / 2) / denominator;
    return static_cast<int>(product < 0 ? -magnitude : magnitude);
}

} // namespace

QWidget* MakeLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(false);
    return label;
}

QWidget* MakePicture(QWidget* parent) { return new QLabel(parent); }

TemplateUnits TemplateUnitsOf(const QFont& font)
{
    const int letters = QFontMetrics(font).horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The width of 52 letters over 26 is twice the average: 286 pixels give 11, and (11 + 1) / 2 =
    // 6.
    return {(letters / 26 + 1) / 2, CellHeight(font)};
}

QRect TemplateToPixels(const QRect& units, TemplateUnits base)
{
    return {ScaleRounded(units.x(), base.x, 4), ScaleRounded(units.y(), base.y, 8),
            ScaleRounded(units.width(), base.x, 4), ScaleRounded(units.height(), base.y, 8)};
}

QFont TemplateFont(const WindowTemplate& window)
{
    return FontByFace(window.fontFace, PointsToHeight(window.pointSize)).value_or(QFont());
}
