#pragma once
// The property sheet's tab control: captions in rows of 24 pixels that wrap at the control's
// width (stacked tabs), above the display area of the pages. A click selects a tab.
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class SheetTabControl : public QWidget {
 public:
  static constexpr int kRowHeight = 24;

  explicit SheetTabControl(QWidget* parent);

  void AddTab(const std::u16string& caption);
  // The rows the tabs take at the control's width (1 without tabs).
  int GetRowCount() const;
  int GetCurSel() const { return selected_; }
  void SetCurSel(int tab);
  // The tab's rectangle in control coordinates.
  QRect TabRect(int tab) const;

  // Called with the tab the user clicked, before the selection moves there.
  std::function<void(int)> on_select;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  // Each tab's rectangle, laid out greedily row after row.
  std::vector<QRect> Layout() const;

  std::vector<std::u16string> captions_;
  int selected_ = -1;
};
