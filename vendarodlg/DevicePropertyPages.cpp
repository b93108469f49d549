/*
 * Gives the class registry a creation function for each page class, from the initialiser of a
 * local static, which C++ runs once even when threads arrive together.
 */
#include "vendarodlg/DevicePropertyPages.h"

#include "platform/com/FunctionClassFactory.h"
#include "vendarodlg/AlsaMixerPage.h"
#include "vendarodlg/V4l2ControlsPage.h"

void RegisterDevicePropertyPages() {
  static const bool registered = [] {
    RegisterClassFunction(CLSID_V4l2ControlsPage, &V4l2ControlsPage::CreateInstance);
    RegisterClassFunction(CLSID_AlsaMixerPage, &AlsaMixerPage::CreateInstance);
    return true;
  }();
  (void)registered;
}
