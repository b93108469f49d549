#pragma once
// A row of the metadata list: one key and value record of the settings (its name is the key)
// with a name label and a value edit. The controls exist only after CreateControls and go with
// the row.
#include <QPointer>
#include <QWidget>
#include <map>
#include <string>

#include "media/framework/CaptureSettings.h"
#include "platform/ui/CEditFlat.h"
#include "platform/ui/DialogTemplate.h"

namespace vendarodlg {

class MetadataEntry {
 public:
  MetadataEntry() = default;
  explicit MetadataEntry(const ::MetadataEntry& record) : record_(record) {}
  // Copies name and value, without controls.
  MetadataEntry(const MetadataEntry& other) : record_(other.record_) {}
  // Takes the name and sets the value (into the edit too, when there is one).
  MetadataEntry& operator=(const MetadataEntry& other);
  ~MetadataEntry();

  const ::MetadataEntry& Record() const { return record_; }

  // Positions and sizes in dialog units of the parent (a Dialog).
  void CreateControls(QWidget* parent, int control_id, int x, int y, int label_width, int label_height,
                      int edit_width, int edit_height);
  void MoveTo(int y);
  void SetValue(const std::u16string& value);
  void ReadValueFromControl();
  // 0 without a window.
  int GetControlId() const;
  void SetFocus();
  void EnableEdit(bool enable);
  // The value edit's text field, null without a window.
  QLineEdit* Edit() const;

 private:
  void Place();

  ::MetadataEntry record_;
  QPointer<QWidget> label_;
  QPointer<CEditFlat> edit_;
  DialogBaseUnits base_{};
  int x_ = 0, y_ = 0, label_width_ = 0, label_height_ = 0, edit_width_ = 0, edit_height_ = 0;
};

// Rows by key: the name with a to z upper-cased (as toupper in the "C" locale), so names are
// unique ignoring case and the rows run in the keys' order.
using MetadataMap = std::map<std::u16string, MetadataEntry>;

std::u16string MetadataKey(const std::u16string& name);
// False, and nothing changed, when the key exists.
bool InsertMetadataEntry(MetadataMap& map, const std::u16string& name, const std::u16string& value);
// Inserts the name with an empty value when missing.
void EnsureMetadataEntry(MetadataMap& map, const std::u16string& name);
MetadataMap::iterator FindMetadataEntry(MetadataMap& map, const std::u16string& name);
// The row at index in key order; end() when out of range.
MetadataMap::iterator MetadataEntryAt(MetadataMap& map, int index);
// The position of the row whose name equals name exactly, -1 when none.
int IndexOfMetadataName(const MetadataMap& map, const std::u16string& name);
// The position of the row whose edit has that id, -1 when none.
int IndexOfMetadataControl(const MetadataMap& map, int control_id);

}  // namespace vendarodlg
