#pragma once
// What the timecode dialog asks of the main dialog about the current video device.
class TimecodeDialogOwner {
 public:
  virtual ~TimecodeDialogOwner() = default;
  virtual bool IsDeviceTimecodeSupported() = 0;
  virtual bool IsTimecodeBurnSupported() = 0;
  // The video device named in the panel delivers DV.
  virtual bool IsVideoDeviceDV() = 0;
};
