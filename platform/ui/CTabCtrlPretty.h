#pragma once
// The main window's tab strip: a collapse tab (index 0) that folds the strip to its tabs and
// unfolds it again, and two page tabs (1 and 2) with their pages; the current page starts at 1.
#include "platform/ui/PageTabControl.h"

class CTabCtrlPretty : public PageTabControl {
  Q_OBJECT

 public:
  explicit CTabCtrlPretty(QWidget* parent = nullptr);

  using PageTabControl::SelectPage;
  // With only_when_different, selecting the current page again does nothing.
  void SelectPage(int index, bool only_when_different);
  bool IsExpanded() const { return expanded_; }

 protected:
  // The collapse tab selected: the strip folds to a height of 22 or unfolds to the full size and
  // the selection returns to the current page.
  void UpdatePages() override;
  bool Expanded() const override { return expanded_; }
  // A triangle pointing down while expanded, up while collapsed.
  void DrawCollapseTab(QPainter& painter, const RECT& tab) override;

 private:
  bool expanded_ = true;
};
