/*
 * Keeps the rows of the metadata list, each joining a stored name and value with a label and an
 * edit on a dialog. A row starts as data alone; CreateControls adds the widgets, and the methods
 * that touch them test for their presence first. Text typed by the user reaches the record only
 * through ReadValueFromControl, while SetValue writes both sides. The free functions look rows up
 * by upper-cased key, by exact name, by position or by control id.
 */
#include "vendarodlg/MetadataEntry.h"

#include <iterator>

#include "platform/ui/StaticControls.h"
#include "platform/ui/Window.h"

namespace vendarodlg {

// This row keeps its own controls and position. Copying the pointers would leave two rows deleting
// the same widgets.
MetadataEntry& MetadataEntry::operator=(const MetadataEntry& other) {
  record_.key = other.record_.key;
  SetValue(other.record_.value);
  return *this;
}

// The parent dialog may have deleted the controls already. QPointer is null by then, and deleting
// null does nothing.
MetadataEntry::~MetadataEntry() {
  delete label_;
  delete edit_;
}

void MetadataEntry::CreateControls(QWidget* parent, int control_id, int x, int y, int label_width, int label_height,
                                   int edit_width, int edit_height) {
  // Kept in the row because Place needs the same units again on a later MoveTo.
  base_ = GetDialogBaseUnits(parent->font());
  x_ = x;
  y_ = y;
  label_width_ = label_width;
  label_height_ = label_height;
  edit_width_ = edit_width;
  edit_height_ = edit_height;
  label_ = MakeStaticNoWrap(parent);
  SetControlId(label_, 0xFFFF);
  SetWindowText(label_, record_.key);
  edit_ = new CEditFlat(parent);
  SetControlId(edit_, control_id);
  SetWindowText(edit_->LineEdit(), record_.value);
  Place();
  label_->show();
  edit_->show();
}

void MetadataEntry::Place() {
  // The shorter control is moved down by half the difference.
  const int label_y = y_ + (label_height_ < edit_height_ ? (edit_height_ - label_height_) / 2 : 0);
  // With a label 8 units high and an edit of 12, the label moves down by 2 and the edit stays at
  // y_. The division drops the remainder, so a difference of 3 moves by 1.
  const int edit_y = y_ + (edit_height_ < label_height_ ? (label_height_ - edit_height_) / 2 : 0);
  label_->setGeometry(DialogUnitsToPixels(QRect(x_, label_y, label_width_, label_height_), base_));
  edit_->setGeometry(DialogUnitsToPixels(QRect(x_ + label_width_ + 4, edit_y, edit_width_, edit_height_), base_));
}

void MetadataEntry::MoveTo(int y) {
  y_ = y;
  if (!label_ || !edit_) return;
  Place();
  label_->show();
  edit_->show();
}

void MetadataEntry::SetValue(const std::u16string& value) {
  record_.value = value;
  if (edit_) SetWindowText(edit_->LineEdit(), value);
}

void MetadataEntry::ReadValueFromControl() {
  if (edit_) record_.value = GetWindowText(edit_->LineEdit());
}

int MetadataEntry::GetControlId() const { return edit_ ? GetDlgCtrlID(edit_) : 0; }

void MetadataEntry::SetFocus() {
  if (edit_) edit_->LineEdit()->setFocus();
}

void MetadataEntry::EnableEdit(bool enable) {
  if (edit_) edit_->setEnabled(enable);
}

QLineEdit* MetadataEntry::Edit() const { return edit_ ? edit_->LineEdit() : nullptr; }

std::u16string MetadataKey(const std::u16string& name) {
  std::u16string key = name;
  for (char16_t& c : key) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return key;
}

// "Title" and "TITLE" share the key "TITLE", so the second insert returns false. The record keeps
// the spelling that came first.
bool InsertMetadataEntry(MetadataMap& map, const std::u16string& name, const std::u16string& value) {
  return map.try_emplace(MetadataKey(name), ::MetadataEntry{name, value}).second;
}

void EnsureMetadataEntry(MetadataMap& map, const std::u16string& name) { InsertMetadataEntry(map, name, u""); }

MetadataMap::iterator FindMetadataEntry(MetadataMap& map, const std::u16string& name) {
  return map.find(MetadataKey(name));
}

MetadataMap::iterator MetadataEntryAt(MetadataMap& map, int index) {
  if (index < 0 || index >= static_cast<int>(map.size())) return map.end();
  return std::next(map.begin(), index);
}

// Compares the stored spelling, unlike FindMetadataEntry, which ignores the case of a to z.
int IndexOfMetadataName(const MetadataMap& map, const std::u16string& name) {
  int index = 0;
  for (const auto& [key, entry] : map) {
    if (entry.Record().key == name) return index;
    ++index;
  }
  return -1;
}

// A row without an edit reports 0, so pass only ids given to CreateControls.
int IndexOfMetadataControl(const MetadataMap& map, int control_id) {
  int index = 0;
  for (const auto& [key, entry] : map) {
    if (entry.GetControlId() == control_id) return index;
    ++index;
  }
  return -1;
}

}  // namespace vendarodlg
