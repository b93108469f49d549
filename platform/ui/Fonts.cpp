/*
 * Creates fonts by face name and converts between point sizes, cell heights and pixel sizes.
 * CreateFontByFace resolves the face to an installed family, sets the style and leaves the size to
 * WithHeight, which searches for a fitting pixel size when a cell height is asked for.
 */
#include "platform/ui/Fonts.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QWidget>
#include <cmath>

#include "platform/ui/MessageBox.h"
#include "platform/ui/QtText.h"
#include "platform/ui/UiThread.h"

int CellHeight(const QFont& font) {
  const QFontMetricsF metrics(font);
  // Rounding each part separately can add a pixel: 9.2 and 2.1 give 10 + 3 = 13, where their sum
  // would round to 12.
  return static_cast<int>(std::ceil(metrics.ascent()) + std::ceil(metrics.descent()));
}

namespace {
QString InstalledFamily(std::u16string_view face) {
  const QString asked = ToQString(face);
  if (QFontDatabase::hasFamily(asked)) return asked;
  for (const char* substitute : {"Liberation Sans", "DejaVu Sans"}) {
    if (QFontDatabase::hasFamily(substitute)) return substitute;
  }
  return {};
}

// The largest pixel size whose cell is no higher than asked.
int PixelSizeForCellHeight(QFont font, int cell_height) {
  // Starts at the cell height itself and steps down until the measured cell fits. At 1 the search
  // gives up, whether or not the cell fits.
  for (int pixels = cell_height; pixels > 1; --pixels) {
    font.setPixelSize(pixels);
    if (CellHeight(font) <= cell_height) return pixels;
  }
  return 1;
}
}  // namespace

QFont WithHeight(const QFont& font, int height) {
  QFont sized = font;
  // A height of 0 takes neither branch and keeps the font's own size.
  if (height < 0) {
    sized.setPixelSize(-height);
  } else if (height > 0) {
    sized.setPixelSize(PixelSizeForCellHeight(font, height));
  }
  return sized;
}

std::optional<QFont> CreateFontByFace(std::u16string_view face, int height, int weight, bool italic, bool underline) {
  const QString family = InstalledFamily(face);
  if (family.isEmpty()) return std::nullopt;
  QFont font(family);
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setItalic(italic);
  font.setUnderline(underline);
  font.setStyleStrategy(QFont::NoAntialias);
  return WithHeight(font, height);
}

// Adding 36, half of 72, rounds to the nearest pixel: 8 points give (768 + 36) / 72 = 11, returned
// as -11 to mark a character height.
int PointSizeToHeight(int points) { return -((points * 96 + 36) / 72); }

void ReportFontNotCreated() {
  static bool showing = false;
  if (showing) return;
  // Set before posting, so further failures are dropped while the call is still queued as well as
  // while the box is open.
  showing = true;
  PostCall(QCoreApplication::instance(), [] {
    MessageBoxW(nullptr, u"Font could not be created!", u"", MB_OK);
    showing = false;
  });
}

QFont ParentFont(const QWidget* control) {
  QFont font = control->font();
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}
