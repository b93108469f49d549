/*
 * Keeps one process-wide table of capture devices behind a mutex: a lister for video, one for
 * audio, and the devices added by hand. A listing runs the category's lister and then appends the
 * added devices of that category in the order they were added.
 */
#include "platform/dshow/capture/CaptureDeviceList.h"

#include <mutex>

#include "platform/dshow/CaptureInterfaces.h"

namespace {

struct AddedDevice {
  DWORD cookie;
  CLSID category;
  CaptureDeviceEntry entry;
};

struct DeviceTable {
  std::mutex lock;
  CaptureDeviceLister videoLister;
  CaptureDeviceLister audioLister;
  std::vector<AddedDevice> devices;
  DWORD nextCookie = 1;

  // The lister slot of a capture category, null for any other category.
  CaptureDeviceLister* Lister(REFCLSID category) {
    if (category == CLSID_VideoInputDeviceCategory) return &videoLister;
    if (category == CLSID_AudioInputDeviceCategory) return &audioLister;
    return nullptr;
  }
};

DeviceTable& Table() {
  // Built on first use, so it is ready even for callers that run during static initialisation.
  static DeviceTable table;
  return table;
}

}  // namespace

// Other categories are ignored silently. An empty lister is accepted and leaves just the added
// devices.
void SetCaptureDeviceLister(REFCLSID category, CaptureDeviceLister lister) {
  DeviceTable& table = Table();
  std::lock_guard<std::mutex> lock(table.lock);
  if (CaptureDeviceLister* slot = table.Lister(category)) *slot = std::move(lister);
}

std::vector<CaptureDeviceEntry> ListCaptureDevices(REFCLSID category) {
  DeviceTable& table = Table();
  // A copy, so replacing the lister meanwhile cannot destroy the one running. The mutex is not
  // recursive; calling outside it also lets a lister use this table.
  CaptureDeviceLister lister;
  {
    std::lock_guard<std::mutex> lock(table.lock);
    CaptureDeviceLister* slot = table.Lister(category);
    if (!slot) return {};
    lister = *slot;
  }
  // The lister looks at the devices, which may take a while: not under the lock.
  std::vector<CaptureDeviceEntry> list;
  if (lister) list = lister();
  std::lock_guard<std::mutex> lock(table.lock);
  for (const AddedDevice& device : table.devices)
    if (device.category == category) list.push_back(device.entry);
  return list;
}

DWORD AddCaptureDevice(REFCLSID category, std::u16string friendlyName, CaptureFilterFactory create) {
  DeviceTable& table = Table();
  std::lock_guard<std::mutex> lock(table.lock);
  table.devices.push_back({table.nextCookie, category, {std::move(friendlyName), std::move(create)}});
  return table.nextCookie++;
}

// An unknown or already removed cookie changes nothing.
void RemoveCaptureDevice(DWORD cookie) {
  DeviceTable& table = Table();
  std::lock_guard<std::mutex> lock(table.lock);
  std::erase_if(table.devices, [cookie](const AddedDevice& device) { return device.cookie == cookie; });
}
