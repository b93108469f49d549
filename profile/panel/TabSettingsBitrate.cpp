// The three bit-rate rows with their output sizes, and keeping the sizes at the input aspect.
#include "profile/panel/TabSettings.h"

using namespace tabsettings;

void CTabSettings::RefreshVideoBitrateRows() {}
void CTabSettings::FillVideoBitratePresets() {}
void CTabSettings::FillBitrateCombos() {}
void CTabSettings::SetBitrateRows(const std::vector<PresetStream>&) {}
void CTabSettings::GetBitrateRows(std::vector<PresetStream>& rows) { rows = m_bitrateRows; }
void CTabSettings::CollectBitrateRows() {}
void CTabSettings::ClearBitrateRowChecks() {}
void CTabSettings::SetUncheckedRowSizes(const std::u16string&, const std::u16string&) {}
void CTabSettings::EnableBitrateRows(bool) {}
void CTabSettings::OnBitrateRowClicked(int) {}
void CTabSettings::OnBitrateSelected(int) {}
void CTabSettings::OnBitrateEdited(int) {}
void CTabSettings::OnOutputWidthChanged(int) {}
void CTabSettings::OnOutputHeightChanged(int) {}
void CTabSettings::UpdateHeightsFromWidths() {}
void CTabSettings::UpdateWidthsFromHeights() {}
