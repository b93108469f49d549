/*
 * Shows a map of metadata entries as rows of controls and scrolls by moving those controls.
 * SetEntries works out how many rows fit and creates them; ScrollTo then places each row relative
 * to first_visible_, and UpdateScrollBar carries the same state to the bar. A row becomes current
 * when its edit gets the focus: the event filter calls OnRowCommand, which also scrolls it into
 * view. Adding and removing change the map first and then repeat the scroll steps, because both
 * change the rows' positions.
 */
#include "vendarodlg/DialogMetadataList.h"

#include <QEvent>
#include <QLineEdit>
#include <algorithm>

#include "platform/ui/DialogLook.h"

namespace vendarodlg {

namespace {
constexpr int kScrollBar = 1137;
constexpr int kRowPitch = 14, kRowTop = 2;
constexpr int kLabelX = 4, kLabelWidth = 70, kLabelHeight = 9, kEditWidth = 124, kEditHeight = 10;

const DialogTemplate kTemplate{139,
                               u"",
                               220,
                               123,
                               u"MS Shell Dlg",
                               8,
                               WS_CHILD,
                               {{&MakeControl<QScrollBar>, kScrollBar, u"", 210, 0, 10, 123, 0}}};
}  // namespace

DialogMetadataList::DialogMetadataList(QWidget* parent) : Dialog(parent) {
  Create(kTemplate);
  scroll_bar_ = qobject_cast<QScrollBar*>(GetDlgItem(kScrollBar));
  connect(scroll_bar_, &QAbstractSlider::actionTriggered, this, &DialogMetadataList::OnScrollAction);
  ApplyControlColours(*this, DialogFamily::Metadata);
}

void DialogMetadataList::SetEntries(const MetadataMap& entries) {
  // While the rows are being built, OnRowCommand ignores focus changes, which would otherwise
  // scroll a half-built list.
  ready_ = false;
  entries_ = entries;
  // Both heights are in pixels, and the division drops a partly visible row: at the template's 123
  // units and a pitch of 14, 8 rows fit.
  visible_rows_ = height() / DialogUnitsToPixels(QRect(0, 0, 0, kRowPitch), BaseUnits()).height();
  first_visible_ = 0;
  for (auto& [key, entry] : entries_) CreateRow(entry);
  ScrollTo(first_visible_);
  UpdateScrollBar();
  ready_ = true;
}

void DialogMetadataList::CreateRow(MetadataEntry& entry) {
  // The y of 0 is only a start; each caller runs ScrollTo afterwards, which gives the row its real
  // place.
  entry.CreateControls(this, next_control_id_++, kLabelX, 0, kLabelWidth, kLabelHeight, kEditWidth, kEditHeight);
  entry.Edit()->installEventFilter(this);
  ApplyControlColours(*this, DialogFamily::Metadata);
}

void DialogMetadataList::ScrollTo(int top) {
  // The inner max keeps the upper bound at 0 when every row fits, since std::clamp needs a low
  // bound that is not above the high one.
  first_visible_ = std::clamp(top, 0, std::max(0, Count() - visible_rows_));
  // The current row is pulled into the visible range, so scrolling can change which row
  // RemoveCurrent takes.
  if (current_row_ < first_visible_) {
    current_row_ = first_visible_;
  } else if (current_row_ >= first_visible_ + visible_rows_) {
    current_row_ = first_visible_ + visible_rows_ - 1;
  }
  update();
  // With first_visible_ at 3, row 5 goes to y = 2 + 2 * 14 = 30 and row 2 to -12, above the
  // dialog's edge. Hidden rows are thus moved out of sight and not hidden one by one.
  for (int i = Count() - 1; i >= 0; --i) MetadataEntryAt(entries_, i)->second.MoveTo(kRowTop + (i - first_visible_) * kRowPitch);
}

void DialogMetadataList::UpdateScrollBar() {
  scroll_bar_->setRange(0, std::max(0, Count() - visible_rows_));
  scroll_bar_->setPageStep(visible_rows_);
  scroll_bar_->setValue(first_visible_);
  // SIF_DISABLENOSCROLL: shown but disabled while every row fits.
  scroll_bar_->setEnabled(Count() > visible_rows_);
}

// Qt sends this after moving the slider position but before the value follows, so the position can
// still be changed here.
void DialogMetadataList::OnScrollAction(int action) {
  int top = first_visible_;
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: top = first_visible_ - 1; break;
    case QAbstractSlider::SliderSingleStepAdd: top = first_visible_ + 1; break;
    case QAbstractSlider::SliderPageStepSub: top = first_visible_ + 1 - visible_rows_; break;
    // A page step keeps one row in common: with 8 visible rows, row 0 at the top gives way to row
    // 7.
    case QAbstractSlider::SliderPageStepAdd: top = first_visible_ - 1 + visible_rows_; break;
    case QAbstractSlider::SliderMove: top = scroll_bar_->sliderPosition(); break;
    case QAbstractSlider::SliderToMinimum: top = 0; break;
    case QAbstractSlider::SliderToMaximum: top = Count() - visible_rows_; break;
    default: return;
  }
  if (top != first_visible_) ScrollTo(top);
  // This replaces Qt's own step by the row really reached, after ScrollTo's limits. In a drag the
  // slider stays where the user holds it.
  if (action != QAbstractSlider::SliderMove) scroll_bar_->setSliderPosition(first_visible_);
}

bool DialogMetadataList::OnRowCommand(int control_id) {
  if (!ready_ || control_id < 900) return false;
  const int row = IndexOfMetadataControl(entries_, control_id);
  if (row < 0) return false;
  // Set before ScrollTo, whose new range contains this row and so leaves it current.
  current_row_ = row;
  int top = first_visible_;
  if (row < first_visible_) {
    top = row;
  } else if (row > first_visible_ + visible_rows_ - 1) {
    // Scrolls just far enough to make the row the last visible one: row 12 with 8 visible rows
    // gives a top of 5.
    top = row - visible_rows_ + 1;
  }
  ScrollTo(top);
  UpdateScrollBar();
  return true;
}

bool DialogMetadataList::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    // The control id belongs to the widget around the line edit, hence the parent.
    if (auto* edit = qobject_cast<QLineEdit*>(watched)) OnRowCommand(GetDlgCtrlID(edit->parentWidget()));
  }
  return Dialog::eventFilter(watched, event);
}

void DialogMetadataList::SelectRow(int index) {
  current_row_ = std::clamp(index, 0, std::max(0, Count() - 1));
  const auto row = MetadataEntryAt(entries_, current_row_);
  // Setting the focus is what brings the row into view, through eventFilter and OnRowCommand.
  if (row != entries_.end()) row->second.SetFocus();
}

bool DialogMetadataList::AddEntry(const std::u16string& name) {
  if (!InsertMetadataEntry(entries_, name, u"")) return false;
  CreateRow(FindMetadataEntry(entries_, name)->second);
  ScrollTo(first_visible_);
  UpdateScrollBar();
  // The map decides where the new entry stands, so its index is looked up and not taken to be the
  // last.
  SelectRow(IndexOfMetadataName(entries_, name));
  return true;
}

void DialogMetadataList::RemoveCurrent() {
  const auto row = MetadataEntryAt(entries_, current_row_);
  if (row == entries_.end()) return;
  entries_.erase(row);
  ScrollTo(first_visible_);
  UpdateScrollBar();
  // ScrollTo limits the current row to the visible range but not to the row count: after removing
  // the last of three rows it is still 2 and becomes 1 here. An empty list leaves -1, which the
  // next ScrollTo raises to 0.
  if (current_row_ >= Count()) current_row_ = Count() - 1;
  if (Count() == 0) return;
  SelectRow(current_row_);
}

}  // namespace vendarodlg
