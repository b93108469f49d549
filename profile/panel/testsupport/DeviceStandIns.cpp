/*
 * Answers the panel's device queries from one process-wide record that a test fills in. The
 * functions handed out hold no data of their own and look the record up at each call, so changes
 * and resets made after they were handed out still take effect.
 */
#include "profile/panel/testsupport/DeviceStandIns.h"

DeviceStandIns& StandIns() {
  static DeviceStandIns devices;
  return devices;
}

void ResetDeviceStandIns() { StandIns() = DeviceStandIns(); }

CaptureDeviceServices StandInDeviceServices() {
  CaptureDeviceServices services;
  services.videoDeviceNames = [](std::vector<std::u16string>& names) -> HRESULT {
    names = StandIns().videoNames;
    return S_OK;
  };
  services.audioDeviceNames = [](std::vector<std::u16string>& names) -> HRESULT {
    names = StandIns().audioNames;
    return S_OK;
  };
  services.videoCapabilities = [](const std::u16string& name, std::list<FrameSize>& sizes) -> HRESULT {
    const auto found = StandIns().sizes.find(name);
    // A device without a sizes entry fails and leaves the caller's list as it was, whereas missing
    // frame rates below still give S_OK.
    if (found == StandIns().sizes.end()) return E_FAIL;
    sizes = found->second;
    return S_OK;
  };
  services.frameRates = [](const std::u16string& name, std::list<double>& rates) -> HRESULT {
    const auto found = StandIns().rates.find(name);
    if (found != StandIns().rates.end()) rates = found->second;
    return S_OK;
  };
  services.isDvDevice = [](const std::u16string& name) { return StandIns().dvDevices.count(name) != 0; };
  return services;
}
