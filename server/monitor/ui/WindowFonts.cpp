/*
 * Resolves a face name to an installed family and sizes it, taking a negative height as the pixel
 * size itself and fitting a positive one by measuring cells.
 */
#include "WindowFonts.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QString>
#include <cmath>

namespace {

QString InstalledFamily(std::string_view face)
{
    const QString asked = QString::fromUtf8(face.data(), static_cast<qsizetype>(face.size()));
    if (QFontDatabase::hasFamily(asked)) return asked;
    for (const char* substitute : {"Liberation Sans", "DejaVu Sans"})
        if (QFontDatabase::hasFamily(substitute)) return substitute;
    return {};
}

} // namespace

int CellHeight(const QFont& font)
{
    const QFontMetricsF metrics(font);
    return static_cast<int>(std::ceil(metrics.ascent()) + std::ceil(metrics.descent()));
}

std::optional<QFont> FontByFace(std::string_view face, int height)
{
    const QString family = InstalledFamily(face);
    if (family.isEmpty()) return std::nullopt;
    QFont font(family);
    font.setWeight(QFont::Normal);
    font.setStyleStrategy(QFont::NoAntialias);
    if (height < 0) font.setPixelSize(-height);
    if (height <= 0) return font;
    // The largest pixel size whose cell is no higher than asked.
    int pixels = height;
    // Each pass sets the size before measuring it; the floor of 1 keeps the size positive, so a
    // tiny height can still get a higher cell.
    for (font.setPixelSize(pixels); pixels > 1 && CellHeight(font) > height; font.setPixelSize(pixels)) --pixels;
    return font;
}

// Adding 36, half of 72, rounds to the nearest: 9 points give 900 / 72 = 12, so -12.
int PointsToHeight(int points) { return -((points * 96 + 36) / 72); }
