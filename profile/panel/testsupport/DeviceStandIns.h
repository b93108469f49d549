#pragma once
// Capture devices for the panel's tests where no real device can give the answer: the lists,
// sizes and frame rates a test sets, served through the panel's device functions.
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "profile/CaptureDeviceServices.h"

struct DeviceStandIns {
  std::vector<std::u16string> videoNames;
  std::vector<std::u16string> audioNames;
  // Sizes by device name; a device without an entry cannot be probed (E_FAIL).
  std::map<std::u16string, std::list<FrameSize>> sizes;
  // Frame rates by device name; none for a device without an entry.
  std::map<std::u16string, std::list<double>> rates;
  std::set<std::u16string> dvDevices;
};

// The one set of stand-ins (reset by ResetDeviceStandIns) and the device functions over it.
DeviceStandIns& StandIns();
void ResetDeviceStandIns();
CaptureDeviceServices StandInDeviceServices();
