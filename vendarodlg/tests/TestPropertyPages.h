#pragma once
// Property page classes and objects for the sheet's tests and pictures: page classes registered
// in the class registry by slot, each with its title, reported size and a count of Apply calls,
// and objects that name a list of page classes.
#include <string>
#include <vector>

#include "media/capture/V4l2Controls.h"
#include "platform/dshow/ConfigInterfaces.h"

struct TestPageClass {
  CLSID clsid;
  std::u16string title;
  SIZE size;
  HRESULT page_info = S_OK;  // what GetPageInfo answers
  int applies = 0;
  IPropertyPageSite* site = nullptr;  // while the page has one
};

constexpr int kTestPageSlots = 12;
// Registers every slot's class (once per process) and resets the slots: title "Page i", 100 x
// 60 pixels, no Apply calls.
void RegisterTestPages();
TestPageClass& TestPage(int slot);
// A CLSID that nothing registers.
CLSID UnregisteredPageClass();

// An object that names the page classes; the caller owns the reference.
IUnknown* MakePagesObject(const std::vector<CLSID>& pages);
// An object without ISpecifyPropertyPages.
IUnknown* MakePlainObject();

// A stand-in V4L2 device: brightness (0 to 255, 128), contrast (0 to 100 in steps of 5, 50), a
// disabled hue, "White Balance, Automatic" (boolean, on) and gain (a menu, 0 to 3, 1); it keeps
// every VIDIOC_S_CTRL it is given.
class FakeV4l2Device final : public V4l2ControlCalls {
 public:
  FakeV4l2Device();
  int QueryControl(v4l2_queryctrl* control) override;
  int GetControl(v4l2_control* control) override;
  int SetControl(v4l2_control* control) override;

  std::vector<v4l2_queryctrl> controls;
  std::vector<__s32> values;
  std::vector<v4l2_control> sets;
};

// A capture filter stand-in over the device: ISpecifyPropertyPages naming the V4L2 page class
// and IV4l2DeviceControls. The caller owns the reference; the device must outlive it.
IUnknown* MakeV4l2Object(FakeV4l2Device& device);
