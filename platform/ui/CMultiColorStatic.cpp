/*
 * Stores coloured text runs and paints them in list order. The methods that change the list go
 * through bounds checks where an index is given and then schedule a paint. The paint handler
 * measures each run with its own font, passes the extents to LayOutRuns and draws each run at the
 * origin returned for it. LayOutRuns works on numbers alone, so positions depend only on the
 * extents and the width.
 */
#include "platform/ui/CMultiColorStatic.h"

#include <QFontMetrics>
#include <QPainter>

#include "platform/ui/Fonts.h"
#include "platform/ui/QtText.h"

// At width 100, runs of 60x13 and 50x13 land at (0,0) and (0,13): 110 / 100 is 1 with x at 60, so
// the second moves down. A run 250 wide at x = 0 has lines = 2 and pushes y down by 3 * 13 = 39. A
// width of zero is raised to 1 to keep the division valid.
std::vector<QPoint> LayOutRuns(const std::vector<RunExtent>& runs, int client_width) {
  std::vector<QPoint> origins;
  const int width = std::max(client_width, 1);
  int x = 0, y = 0;
  for (const RunExtent& run : runs) {
    int lines = (x + run.cx) / width;
    if (lines != 0 && x > 0) {
      // A run that does not fit after others starts on a line of its own rather than over them.
      x = 0;
      y += run.cy;
      lines = run.cx / width;
    }
    origins.emplace_back(x, y);
    x += run.cx;
    if (x > width || run.line_feed) {
      x = 0;
      y += (lines + 1) * run.cy;
    }
  }
  return origins;
}

CMultiColorStatic::CMultiColorStatic(QWidget* parent) : QWidget(parent) {}

int CMultiColorStatic::SetItem(int index, const ColoredTextRun& run) {
  if (index < 0 || index > Count() || run.text.empty()) return 0;
  if (index == Count()) {
    runs_.push_back(run);
  } else {
    // Replacing keeps the run's place in the drawing order.
    runs_[static_cast<std::size_t>(index)] = run;
  }
  update();
  return 1;
}

ColoredTextRun CMultiColorStatic::GetItem(int index) const {
  if (index < 0 || index >= Count()) return {};
  return runs_[static_cast<std::size_t>(index)];
}

int CMultiColorStatic::AddItem(const ColoredTextRun& run) { return SetItem(Count(), run); }

int CMultiColorStatic::AddText(const std::u16string& text, DWORD style, COLORREF background) {
  return AddItem({text, style, background});
}

int CMultiColorStatic::RemoveItem(int index) {
  if (index < 0 || index >= Count()) return 0;
  runs_.erase(runs_.begin() + index);
  update();
  return 1;
}

void CMultiColorStatic::RemoveAll() {
  while (!runs_.empty()) runs_.pop_back();
  update();
}

void CMultiColorStatic::SetBackgroundColor(COLORREF colour) {
  // The button-face value is swapped first, because -1 passed to ToQColor would be masked to
  // white.
  background_ = ToQColor(colour == kButtonFaceBackground ? kButtonFaceColour : colour);
  repaint();
}

void CMultiColorStatic::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Until a background has been set, nothing is filled here.
  if (background_) painter.fillRect(rect(), *background_);
  std::vector<QFont> fonts;
  std::vector<RunExtent> extents;
  for (const ColoredTextRun& run : runs_) {
    const auto font = CreateFontByFace(u"Tahoma", 11, (run.style & kRunBold) ? 900 : 400, (run.style & kRunItalic) != 0,
                                       (run.style & kRunUnderline) != 0);
    if (!font) ReportFontNotCreated();
    // The fallback keeps one font per run, so fonts, extents and runs_ share the same index in the
    // drawing loop.
    fonts.push_back(font.value_or(painter.font()));
    const QFontMetrics metrics(fonts.back());
    const QString text = ToQString(run.text);
    extents.push_back({metrics.horizontalAdvance(text), CellHeight(fonts.back()), text.contains(u'\n')});
  }
  const std::vector<QPoint> origins = LayOutRuns(extents, width());
  for (std::size_t i = 0; i < runs_.size(); ++i) {
    painter.setFont(fonts[i]);
    // The mask drops the style bits: 0x010000FF is bold, and its colour is 0x0000FF, red.
    painter.setPen(ToQColor(runs_[i].style & 0xFFFFFF));
    painter.drawText(QRect(origins[i], QPoint(width() - 1, height() - 1)),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, ToQString(runs_[i].text));
  }
}
