/*
 * Treats the first tab as a switch, not a page: choosing it changes the height and then selects
 * the current page's tab again. Both paths end in the base class's page update.
 */
#include "platform/ui/CTabCtrlPretty.h"

#include "platform/ui/DarkPalette.h"
#include "platform/ui/GdiDrawing.h"

namespace {
constexpr int kCollapseTab = 0;
constexpr int kCollapsedHeight = 22;
}  // namespace

CTabCtrlPretty::CTabCtrlPretty(QWidget* parent) : PageTabControl(parent, {dark::kField, dark::kPanel}, 1) {}

void CTabCtrlPretty::SelectPage(int index, bool only_when_different) {
  if (only_when_different && index == current_) return;
  PageTabControl::SelectPage(index);
}

void CTabCtrlPretty::UpdatePages() {
  if (GetCurSel() == kCollapseTab) {
    // The height is picked from the state before the flip, so an expanded strip shrinks to 22.
    resize(FullSize().width(), expanded_ ? kCollapsedHeight : FullSize().height());
    expanded_ = !expanded_;
    SetCurSel(current_);
  }
  PageTabControl::UpdatePages();
}

void CTabCtrlPretty::DrawCollapseTab(QPainter& painter, const RECT& tab) {
  const int left = tab.left, top = tab.top, bottom = tab.bottom;
  if (expanded_) {
    // With left and top at 0 the points are (10,5), (22,5) and (16,11).
    FillPolygon(painter, {{left + 10, top + 5}, {left + 22, top + 5}, {left + 16, top + 11}}, dark::kArrow);
  } else {
    FillPolygon(painter, {{left + 10, bottom - 5}, {left + 22, bottom - 5}, {left + 16, bottom - 11}}, dark::kArrow);
  }
}
