// Cropping: the four edges with their spins and limits, and the picture size after the crop.
#include "profile/panel/TabSettings.h"

using namespace tabsettings;

void CTabSettings::GetSizeAfterCrop(int& width, int& height) const { ParseSize(width, height); }
void CTabSettings::GetCropMargins(int& left, int& top, int& right, int& bottom) const {
  left = top = right = bottom = 0;
}
void CTabSettings::OnCropClicked() {}
void CTabSettings::OnCropEdgeChanged(int) {}
void CTabSettings::OnCropEdgeLeft(int) {}
void CTabSettings::OnCropSpin(int, int) {}
void CTabSettings::UpdateCropSpinRanges() {}
void CTabSettings::ClampCropToInputSize() {}
void CTabSettings::EnableCropControls(bool) {}
