#pragma once
// The scrolling list of the metadata page: one row per item, a name label and a value edit, with
// the vertical scroll bar at its right edge.
#include <QScrollBar>

#include "platform/ui/Dialog.h"
#include "vendarodlg/MetadataEntry.h"

namespace vendarodlg {

class DialogMetadataList : public Dialog {
  Q_OBJECT

 public:
  // A page inside the metadata page.
  explicit DialogMetadataList(QWidget* parent);

  // A new set of rows in key order, scrolled to the top.
  void SetEntries(const MetadataMap& entries);
  // Places the rows with top (clamped) as the first visible row; the current row is kept inside.
  void ScrollTo(int top);
  void UpdateScrollBar();
  // The current row becomes index (clamped to the rows) and its edit takes the focus.
  void SelectRow(int index);
  // Inserts the name with an empty value and selects its row; false when the key exists.
  bool AddEntry(const std::u16string& name);
  // Erases the current row; nothing when there is none.
  void RemoveCurrent();

  MetadataMap& Entries() { return entries_; }
  int GetCurrentRow() const { return current_row_; }
  int GetFirstVisibleRow() const { return first_visible_; }
  int GetVisibleRows() const { return visible_rows_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateRow(MetadataEntry& entry);
  void OnScrollAction(int action);
  // A command from a row's value edit: the row becomes current and is scrolled into view.
  bool OnRowCommand(int control_id);
  int Count() const { return static_cast<int>(entries_.size()); }

  QScrollBar* scroll_bar_;
  MetadataMap entries_;
  int current_row_ = 0;
  int visible_rows_ = 0;
  int first_visible_ = 0;
  bool ready_ = false;
  int next_control_id_ = 900;
};

}  // namespace vendarodlg
