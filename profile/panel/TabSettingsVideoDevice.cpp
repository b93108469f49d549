// The video capture device: its list, a new selection, its sizes and frame rates, the nearest
// offered values, its property pages and its own format dialog.
#include "profile/panel/TabSettings.h"

using namespace tabsettings;

void CTabSettings::ParseSize(int& width, int& height) const { width = height = 0; }
void CTabSettings::FillVideoDevices() {}
void CTabSettings::OnVideoDeviceDropDown() {}
void CTabSettings::OnVideoDeviceSelected() {}
bool CTabSettings::QueryVideoSizes() { return false; }
bool CTabSettings::FillInputSizes() { return false; }
void CTabSettings::SelectNearestInputSize(const std::u16string&) {}
void CTabSettings::SelectNearestFrameRate(const std::u16string&) {}
void CTabSettings::SelectNearestNumber(QComboBox*, const std::u16string&) {}
void CTabSettings::FillFrameRates() {}
void CTabSettings::OnInputSizeDropDown() {}
void CTabSettings::OnVideoDeviceProperties() {}
bool CTabSettings::ShowDeviceProperties(IBaseFilter*) { return false; }
