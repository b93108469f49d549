#pragma once
// The panel's metadata page as the window makes it: the window's own DialogMetadata, its entries
// kept in the page's list.
#include "profile/panel/TabSettingsOwner.h"
#include "vendarodlg/DialogMetadata.h"

class WindowMetadataPage : public MetadataPage {
 public:
  explicit WindowMetadataPage(QWidget* panel) : page_(new vendarodlg::DialogMetadata(panel)) {}
  QWidget* Window() override { return page_; }
  void SetEntries(const std::vector<MetadataEntry>& entries) override;
  std::vector<MetadataEntry> GetEntries() override;
  void EnableEditing(bool enable) override { page_->EnableEditing(enable); }

 private:
  vendarodlg::DialogMetadata* page_;  // owned by the panel
};
