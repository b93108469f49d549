/*
 * Translates between the caller's flat list of entries and the keyed map that the page widget
 * takes and returns, one entry at a time.
 */
#include "vendarodlg/WindowMetadataPage.h"

void WindowMetadataPage::SetEntries(const std::vector<MetadataEntry>& entries) {
  vendarodlg::MetadataMap map;
  for (const MetadataEntry& entry : entries) vendarodlg::InsertMetadataEntry(map, entry.key, entry.value);
  page_->SetEntries(map);
}

std::vector<MetadataEntry> WindowMetadataPage::GetEntries() {
  std::vector<MetadataEntry> entries;
  for (const auto& [key, entry] : page_->GetEntries()) entries.push_back(entry.Record());
  return entries;
}
