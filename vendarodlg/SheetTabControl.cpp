/*
 * Draws wrapped rows of tabs and reports clicks on them. Layout computes the rectangles afresh
 * from the captions, the font and the current width, and painting, hit testing and the row count
 * all use it, so they agree after a resize. A click only calls on_select; the selection moves when
 * SetCurSel is called.
 */
#include "vendarodlg/SheetTabControl.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/ui/QtText.h"

namespace {
constexpr int kTextPadding = 12;
}

SheetTabControl::SheetTabControl(QWidget* parent) : QWidget(parent) {}

void SheetTabControl::AddTab(const std::u16string& caption) {
  captions_.push_back(caption);
  update();
}

std::vector<QRect> SheetTabControl::Layout() const {
  std::vector<QRect> tabs;
  int x = 0;
  int row = 0;
  for (const std::u16string& caption : captions_) {
    const int tab_width = fontMetrics().horizontalAdvance(ToQString(caption)) + kTextPadding;
    // At width 200, tabs of 100, 80 and 90 pixels give 100 + 80 = 180 in row 0, and 180 + 90 = 270
    // wraps the third to y 24. The test for x > 0 keeps a tab wider than the control from leaving
    // an empty row before it.
    if (x > 0 && x + tab_width > width()) {
      ++row;
      x = 0;
    }
    tabs.emplace_back(x, row * kRowHeight, tab_width, kRowHeight);
    x += tab_width;
  }
  return tabs;
}

int SheetTabControl::GetRowCount() const {
  const std::vector<QRect> tabs = Layout();
  return tabs.empty() ? 1 : tabs.back().y() / kRowHeight + 1;
}

// Throws std::out_of_range for a tab that does not exist.
QRect SheetTabControl::TabRect(int tab) const { return Layout().at(tab); }

void SheetTabControl::SetCurSel(int tab) {
  selected_ = tab;
  update();
}

void SheetTabControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int rows_bottom = GetRowCount() * kRowHeight;
  painter.setPen(palette().color(QPalette::Dark));
  painter.drawRect(0, rows_bottom - 1, width() - 1, height() - rows_bottom);
  const std::vector<QRect> tabs = Layout();
  for (int tab = 0; tab < static_cast<int>(tabs.size()); ++tab) {
    const QRect box = tabs[tab].adjusted(0, 2, -1, -1);
    painter.fillRect(box, palette().color(tab == selected_ ? QPalette::Light : QPalette::Button));
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(box);
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(box, Qt::AlignCenter, ToQString(captions_[tab]));
  }
}

void SheetTabControl::mousePressEvent(QMouseEvent* event) {
  const std::vector<QRect> tabs = Layout();
  for (int tab = 0; tab < static_cast<int>(tabs.size()); ++tab) {
    if (!tabs[tab].contains(event->position().toPoint()) || tab == selected_) continue;
    if (on_select) on_select(tab);
    return;
  }
}
