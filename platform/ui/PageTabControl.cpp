/*
 * Draws a row of equally wide tabs and shows the page belonging to one of them. The pages are
 * siblings of this control, laid over its display area. selected_ is the tab drawn in front,
 * current_ the tab whose page is due; they can differ when a tab before first_page_tab_, which has
 * no page, is selected. Mouse and keys go through SetCurSel and then OnSelChange, which ends in
 * UpdatePages to place the pages and emit PagesUpdated.
 */
#include "platform/ui/PageTabControl.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "platform/ui/DarkPalette.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/GdiDrawing.h"
#include "platform/ui/QtText.h"

namespace {
constexpr int kItemsLeft = 2, kItemsTop = 2;
constexpr int kCaptionPadding = 6;
constexpr QRgb kCaption = dark::kDisabledArrow;  // #909090
}  // namespace

PageTabControl::PageTabControl(QWidget* parent, Look look, int first_page_tab)
    : QWidget(parent), current_(first_page_tab), look_(look), first_page_tab_(first_page_tab) {
  setFocusPolicy(Qt::StrongFocus);
}

// The pages are created under this control's parent, so Qt would not delete them with the control.
// A page already destroyed reads as null, which delete accepts.
PageTabControl::~PageTabControl() {
  for (const QPointer<QWidget>& page : pages_) delete page.data();
}

void PageTabControl::InsertItem(int index, std::u16string_view text) {
  // With three items, -1 inserts at the front and 99 appends.
  index = std::clamp(index, 0, GetItemCount());
  items_.insert(items_.begin() + index, std::u16string(text));
  if (selected_ < 0) selected_ = 0;
  update();
}

// Changes only the tab drawn in front; the page follows when the caller goes on to OnSelChange or
// UpdatePages. A bad index returns -1 and changes nothing.
int PageTabControl::SetCurSel(int index) {
  const int previous = selected_;
  if (index < 0 || index >= GetItemCount()) return -1;
  selected_ = index;
  update();
  return previous;
}

int PageTabControl::TabWidth() const {
  const QFontMetrics metrics(ParentFont(this));
  int widest = 0;
  for (const std::u16string& item : items_) widest = std::max(widest, metrics.horizontalAdvance(ToQString(item)));
  return widest + 2 * kCaptionPadding;
}

int PageTabControl::TabHeight() const { return CellHeight(ParentFont(this)) + kCaptionPadding; }

// With tabs 52 wide, tab 1 starts at 2 + 52 = 54.
QRect PageTabControl::GetItemRect(int index) const {
  return QRect(kItemsLeft + index * TabWidth(), kItemsTop, TabWidth(), TabHeight());
}

QRect PageTabControl::DisplayArea() const {
  const int top = kItemsTop + TabHeight() + 2;
  return QRect(4, top, width() - 8, height() - top - 4);
}

// Leaves the pages hidden and unplaced until UpdatePages runs. The control grows to hold the
// largest width and height: pages of 300x200 and 280x220 give 312x248.
void PageTabControl::CreatePages(const PageFactory& make_page) {
  int width = 0, height = 0;
  for (int i = 0; i < static_cast<int>(pages_.size()); ++i) {
    QWidget* page = make_page(i, parentWidget());
    page->hide();
    pages_[i] = page;
    width = std::max(width, page->width());
    height = std::max(height, page->height());
  }
  full_size_ = QSize(width + 12, height + 28);
  resize(full_size_);
}

void PageTabControl::SelectPage(int index) {
  current_ = index;
  SetCurSel(index);
  UpdatePages();
}

void PageTabControl::UpdatePages() {
  PlacePages(Expanded());
  emit PagesUpdated();
}

void PageTabControl::PlacePages(bool show_current) {
  // Pages share this control's parent, so its own position is added: at (10, 10) with a display
  // area at (4, 24), pages go to (16, 35).
  const QPoint corner = pos() + DisplayArea().topLeft() + QPoint(2, 1);
  for (int i = 0; i < static_cast<int>(pages_.size()); ++i) {
    QWidget* page = pages_[i];
    if (page == nullptr) continue;
    page->move(corner);
    // Siblings overlap in stacking order; without this the control could cover its pages.
    page->raise();
    page->setVisible(show_current && i + first_page_tab_ == current_);
  }
}

void PageTabControl::OnSelChange() {
  // A tab without a page leaves current_ alone, so the last page is remembered.
  if (selected_ >= first_page_tab_) current_ = selected_;
  UpdatePages();
}

void PageTabControl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  setFocus(Qt::MouseFocusReason);
  for (int i = 0; i < GetItemCount(); ++i) {
    if (GetItemRect(i).contains(event->position().toPoint())) {
      if (i != selected_) {
        SetCurSel(i);
        OnSelChange();
      }
      return;
    }
  }
}

void PageTabControl::keyPressEvent(QKeyEvent* event) {
  const int step = event->key() == Qt::Key_Right ? 1 : event->key() == Qt::Key_Left ? -1 : 0;
  // At either end of the row, and for other keys, the event goes to the base class.
  if (step == 0 || selected_ + step < 0 || selected_ + step >= GetItemCount()) {
    QWidget::keyPressEvent(event);
    return;
  }
  SetCurSel(selected_ + step);
  OnSelChange();
}

void PageTabControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(ParentFont(this));
  painter.fillRect(rect(), QColor(look_.background));
  if (Expanded()) {
    const RECT area = MakeRect(2, DisplayArea().top() - 2 + 2, width() - 2, height() - 2);
    FrameRect(painter, area, 5, dark::kShadow, 10);
    FillRoundRect(painter, MakeRect(area.left - 1, area.top - 1, area.right - 2, area.bottom - 2), dark::kPanel,
                  look_.face, 10);
  }
  // Last to first, the selected one last, so that it lies over its neighbours.
  for (int i = GetItemCount() - 1; i >= 0; --i) {
    if (i != selected_) DrawTab(painter, i, false);
  }
  if (selected_ >= 0) DrawTab(painter, selected_, true);
  // The focus rectangle follows current_, even while a tab without a page is selected.
  if (hasFocus() && current_ < GetItemCount()) {
    const QRect tab = GetItemRect(current_);
    DrawFocusRect(painter, QRect(QPoint(tab.left() + 2, tab.top()), QPoint(tab.right() - 10, tab.bottom())));
  }
}

// Expects the painter to have the parent's font, as paintEvent sets it, so that captions fit the
// measured width. A tab from 2 to 22 is drawn from 0 to 24 when selected and from 2 to 20
// otherwise.
void PageTabControl::DrawTab(QPainter& painter, int index, bool selected) {
  RECT tab = ToRect(GetItemRect(index));
  if (selected) {
    tab.top -= 2;
    tab.bottom += 2;
  } else {
    tab.bottom -= 2;
  }
  FillRoundRect(painter, tab, look_.background, look_.background, 0, 3);
  if (index < first_page_tab_) {
    DrawCollapseTab(painter, tab);
    return;
  }
  const int r = tab.right - 8, b = tab.bottom + 2;
  if (selected) {
    FillRoundRect(painter, MakeRect(tab.left, tab.top, r, b), look_.face, look_.face, 10);
    // The slanted right side ends at r + 16, 8 pixels past the tab's own edge and over its
    // neighbour.
    FillPolygon(painter, {{r - 2, b}, {r - 2, tab.top + 2}, {r + 16, b}}, look_.face);
  }
  // The caption is written opaquely on the tab's colour.
  const QString caption = ToQString(items_[index]);
  const QRect text(tab.left + 3, tab.top + 3, painter.fontMetrics().horizontalAdvance(caption),
                   CellHeight(painter.font()));
  painter.fillRect(text, QColor(selected ? look_.face : look_.background));
  painter.setPen(QColor(kCaption));
  painter.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, caption);
}
