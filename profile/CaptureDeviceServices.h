#pragma once
// What the validator and the Encoding Options panel ask of the capture devices: the device
// functions of the media framework, which a test can stand in for where no device can give the
// answer (no device at all).
#include <list>
#include <string>
#include <vector>

#include "media/framework/DeviceFunctions.h"

struct CaptureDeviceServices {
  bool (*videoDeviceName)(int index, std::u16string& name) = GetVideoDeviceName;
  bool (*audioDeviceName)(int index, std::u16string& name) = GetAudioDeviceName;
  // True when the name is listed; may rewrite it to its listed form.
  bool (*validateVideoDevice)(std::u16string& name) = ValidateVideoDeviceName;
  bool (*validateAudioDevice)(std::u16string& name) = ValidateAudioDeviceName;
  HRESULT (*videoCapabilities)(const std::u16string& name, std::list<FrameSize>& sizes) = GetVideoDeviceCapabilities;
  HRESULT (*frameRates)(const std::u16string& name, std::list<double>& rates) = GetFrameRateList;
  // The lists the Encoding Options panel shows, and whether a device is a DV device.
  HRESULT (*videoDeviceNames)(std::vector<std::u16string>& names) = GetVideoDeviceNames;
  HRESULT (*audioDeviceNames)(std::vector<std::u16string>& names) = GetAudioDeviceNames;
  bool (*isDvDevice)(const std::u16string& name) = IsDvDevice;
};
