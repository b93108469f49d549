#pragma once
// Fonts by face. A face that is not installed is replaced by a substitute (Liberation Sans, metric-
// compatible with the Arial-like faces the dialogs name, else DejaVu Sans), keeping height and
// weight. Heights are CreateFont's: positive is the cell height (ascent plus descent), negative
// the character height, in pixels. Weights are CreateFont's 100 to 900 (400 normal, 700 bold).
// Text is drawn without anti-aliasing, as the dialogs' fonts are on the system.
#include <QFont>
#include <optional>
#include <string_view>

// None when neither the face nor a substitute is installed.
std::optional<QFont> CreateFontByFace(std::u16string_view face, int height, int weight, bool italic = false,
                                      bool underline = false);

// The cell height as the system measures it: ascent and descent, each rounded up.
int CellHeight(const QFont& font);

// The same font with another height (CreateFont's sign rule).
QFont WithHeight(const QFont& font, int height);

// The character height of a point size on the 96-dpi screen the templates were laid out for.
int PointSizeToHeight(int points);

// Shows "Font could not be created!" after the drawing that failed (never from inside a paint),
// one box at a time.
void ReportFontNotCreated();

class QWidget;
// The font a control writes its caption with: its parent dialog's (WM_GETFONT), unsmoothed.
QFont ParentFont(const QWidget* control);
