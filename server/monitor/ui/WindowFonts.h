#pragma once
// The fonts the monitor's windows name. A face that is not installed becomes Liberation Sans
// (metric-compatible with the Arial-like faces), else DejaVu Sans. A positive height is the cell
// height (ascent plus descent), a negative one the character height, in pixels; text is drawn
// without anti-aliasing, as on the system the templates were made for.
#include <QFont>
#include <optional>
#include <string_view>

// None when neither the face nor a substitute is installed.
std::optional<QFont> FontByFace(std::string_view face, int height);

// Ascent and descent, each rounded up.
int CellHeight(const QFont& font);

// The character height of a point size on the 96-dpi screen of the templates (negative).
int PointsToHeight(int points);
