#pragma once
// The property page of a V4L2 camera or capture card: one row per control the device offers
// (integers and menus as spin boxes over their range, booleans as check boxes), written to the
// device with VIDIOC_S_CTRL when the page is applied.
#include <map>
#include <vector>

#include "media/capture/V4l2Controls.h"
#include "vendarodlg/DevicePropertyPage.h"

class V4l2ControlsPage final : public DevicePropertyPage {
 public:
  static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv);
  explicit V4l2ControlsPage(IUnknown* outer);

 protected:
  bool Bind(IUnknown* object) override;
  void Unbind() override;
  int RowCount() const override { return int(controls_.size()); }
  QString NoRowsText() const override { return "This device has no controls."; }
  void FillRows(QWidget* window) override;
  bool WriteChanges() override;

 private:
  void Change(std::size_t control, __s32 value);

  IV4l2DeviceControls* device_ = nullptr;  // held through the page's object
  std::vector<V4l2Control> controls_;
  std::map<std::size_t, __s32> changes_;  // by position in controls_
};
