/*
 * Tells the system device enumerator how to list capture devices: registration installs one lister
 * per category, and a lister gathers the hardware devices when it is called and adds a software
 * test source.
 */
#include "media/capture/CaptureDevices.h"

#include <mutex>

#include "media/capture/AlsaSource.h"
#include "media/capture/TestPatternSource.h"
#include "media/capture/TestToneSource.h"
#include "media/capture/V4l2Source.h"
#include "platform/dshow/CaptureInterfaces.h"
#include "platform/dshow/capture/CaptureDeviceList.h"
#include "platform/dshow/capture/SystemDeviceEnum.h"

namespace {

std::vector<CaptureDeviceEntry> VideoDevices() {
  std::vector<CaptureDeviceEntry> list = ListV4l2Devices();
  // Added whatever the hardware list holds, so a machine without a camera still has one entry.
  list.push_back({u"Test Pattern", [](REFIID riid, void** ppv) {
                    return TestPatternSource::CreateInstance(nullptr, riid, ppv, VideoDeviceProfile::Webcam());
                  }});
  return list;
}

std::vector<CaptureDeviceEntry> AudioDevices() {
  std::vector<CaptureDeviceEntry> list = ListAlsaDevices();
  list.push_back({u"Test Tone", [](REFIID riid, void** ppv) {
                    return TestToneSource::CreateInstance(nullptr, riid, ppv, AudioDeviceProfile::SoundCard());
                  }});
  return list;
}

}  // namespace

HRESULT RegisterCaptureDevices() {
  static std::once_flag once;
  // Only the listers are guarded by the flag; the enumerator's registration runs on each call, and
  // its result is what the caller gets.
  std::call_once(once, [] {
    SetCaptureDeviceLister(CLSID_VideoInputDeviceCategory, VideoDevices);
    SetCaptureDeviceLister(CLSID_AudioInputDeviceCategory, AudioDevices);
  });
  return RegisterSystemDeviceEnum();
}
