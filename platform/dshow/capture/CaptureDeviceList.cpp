#include "platform/dshow/capture/CaptureDeviceList.h"

#include <mutex>

#include "platform/dshow/CaptureInterfaces.h"
#include "platform/dshow/capture/AlsaSource.h"
#include "platform/dshow/capture/TestPatternSource.h"
#include "platform/dshow/capture/TestToneSource.h"
#include "platform/dshow/capture/V4l2Source.h"

namespace {

struct AddedDevice {
  DWORD cookie;
  CLSID category;
  CaptureDeviceEntry entry;
};

struct AddedDevices {
  std::mutex lock;
  std::vector<AddedDevice> devices;
  DWORD nextCookie = 1;
};

AddedDevices& Added() {
  static AddedDevices added;
  return added;
}

}  // namespace

std::vector<CaptureDeviceEntry> ListCaptureDevices(REFCLSID category) {
  std::vector<CaptureDeviceEntry> list;
  if (category == CLSID_VideoInputDeviceCategory) {
    list = ListV4l2Devices();
    list.push_back({u"Test Pattern", [](REFIID riid, void** ppv) {
                      return TestPatternSource::CreateInstance(nullptr, riid, ppv, VideoDeviceProfile::Webcam());
                    }});
  } else if (category == CLSID_AudioInputDeviceCategory) {
    list = ListAlsaDevices();
    list.push_back({u"Test Tone", [](REFIID riid, void** ppv) {
                      return TestToneSource::CreateInstance(nullptr, riid, ppv, AudioDeviceProfile::SoundCard());
                    }});
  } else {
    return list;
  }
  AddedDevices& added = Added();
  std::lock_guard<std::mutex> lock(added.lock);
  for (const AddedDevice& device : added.devices)
    if (device.category == category) list.push_back(device.entry);
  return list;
}

DWORD AddCaptureDevice(REFCLSID category, std::u16string friendlyName, CaptureFilterFactory create) {
  AddedDevices& added = Added();
  std::lock_guard<std::mutex> lock(added.lock);
  added.devices.push_back({added.nextCookie, category, {std::move(friendlyName), std::move(create)}});
  return added.nextCookie++;
}

void RemoveCaptureDevice(DWORD cookie) {
  AddedDevices& added = Added();
  std::lock_guard<std::mutex> lock(added.lock);
  std::erase_if(added.devices, [cookie](const AddedDevice& device) { return device.cookie == cookie; });
}
