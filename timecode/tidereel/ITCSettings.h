#pragma once
// The grabber filter's settings interface: the device's timecode reader and the per-sample
// function that gets each sample's start time and packed timecode digits.
#include "platform/com/Unknown.h"
#include "platform/dshow/TimecodeInterfaces.h"

namespace MediaGrabber {

// digits[i] is bits 4i to 4i+3 of the device's frame field.
using SampleCallback = void (*)(const REFERENCE_TIME* sampleStart, const BYTE digits[8]);

struct ITCSettings : public IUnknown {
  // The reference handed in passes to the filter.
  virtual HRESULT SetTimecodeReader(IAMTimecodeReader* reader) = 0;
  virtual HRESULT SetSampleCallback(SampleCallback callback) = 0;

 protected:
  ~ITCSettings() = default;
};

}  // namespace MediaGrabber

LV_DECLARE_UUID(MediaGrabber::ITCSettings, "{EF8FA072-2948-40B8-A926-07A6D37E7497}");
