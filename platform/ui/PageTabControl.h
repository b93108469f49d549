#pragma once
// The owner-drawn tab control that hosts two pages of its own (the base of CTabCtrlPretty and
// CTabCtrlStatistics): fixed-width tabs, the focus on button down, and the pages as children of
// its own parent window, placed over its display area and deleted with it.
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/Types.h"

class PageTabControl : public QWidget {
  Q_OBJECT

 public:
  // Makes page 0 or 1 as a child of the given window (a modeless child dialog).
  using PageFactory = std::function<QWidget*(int page, QWidget* parent)>;

  ~PageTabControl() override;

  void InsertItem(int index, std::u16string_view text);
  int GetItemCount() const { return static_cast<int>(items_.size()); }
  int GetCurSel() const { return selected_; }
  // Selects the tab without a selection-change notification; the previous selection.
  int SetCurSel(int index);
  QRect GetItemRect(int index) const;
  // The display area (where the pages go) in client coordinates.
  QRect DisplayArea() const;

  // Creates both pages from the factory as children of this control's parent and sizes the
  // control to the larger page width + 12 by the larger page height + 28, without moving it.
  void CreatePages(const PageFactory& make_page);
  QWidget* Page(int page) const { return pages_[page]; }
  QSize FullSize() const { return full_size_; }

  // Remembers the tab as the current page, selects it and updates the pages.
  void SelectPage(int index);
  int CurrentPage() const { return current_; }

 signals:
  // After the pages were updated: the owner lays itself out again.
  void PagesUpdated();

 protected:
  struct Look {
    QRgb background;  // the strip, the cleared tabs and the captions of the other tabs
    QRgb face;        // the display area and the selected tab
  };
  PageTabControl(QWidget* parent, Look look, int first_page_tab);

  // Places every page at the display area + (2, 1) in front of its siblings, shows the current
  // one (when show_current) and hides the rest, then tells the owner.
  virtual void UpdatePages();
  void PlacePages(bool show_current);
  // The frame of the display area is drawn while this holds.
  virtual bool Expanded() const { return true; }
  // Tabs before the first page tab draw themselves here, on their cleared rectangle.
  virtual void DrawCollapseTab(QPainter&, const RECT&) {}

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

  int current_;

 private:
  void DrawTab(QPainter& painter, int index, bool selected);
  // TCN_SELCHANGE: a page tab becomes the current page.
  void OnSelChange();
  int TabWidth() const;
  int TabHeight() const;

  Look look_;
  int first_page_tab_;
  std::vector<std::u16string> items_;
  int selected_ = -1;
  std::array<QPointer<QWidget>, 2> pages_;
  QSize full_size_;
};
