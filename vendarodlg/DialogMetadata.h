#pragma once
// The metadata page of the Encoding Options panel: the scrolling list of custom metadata items
// between a "+" and a "-" button.
#include "platform/ui/Dialog.h"
#include "vendarodlg/DialogMetadataList.h"

namespace vendarodlg {

class DialogMetadata : public Dialog {
  Q_OBJECT

 public:
  explicit DialogMetadata(QWidget* parent);

  void SetEntries(const MetadataMap& entries);
  // The rows with the values as their edits hold them.
  MetadataMap GetEntries();
  // The value edits and both buttons; the names stay.
  void EnableEditing(bool enable);

  // Asks for a new name; a blank, standard or existing one is refused with a message.
  void OnAdd();
  void OnRemove();

  DialogMetadataList& List() { return *list_; }

 protected:
  void OnCommand(int id) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  DialogMetadataList* list_;
};

}  // namespace vendarodlg
