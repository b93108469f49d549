#pragma once
// Session settings that capture from the built-in devices: "Test Pattern" at the size and frame
// rate, "Test Tone" at 44.1 kHz stereo.
#include "media/framework/CaptureSettings.h"

namespace lvtest {

inline void UseTestDevices(CaptureSettings& settings, WORD width, WORD height, double frameRate) {
  settings.videoEnabled = true;
  settings.videoinfo.videodevice = u"Test Pattern";
  settings.videoinfo.captureWidth = width;
  settings.videoinfo.captureHeight = height;
  settings.videoinfo.frameRate = frameRate;
  settings.audioEnabled = true;
  settings.audiodevice = u"Test Tone";
  settings.sampleRate = 44100;
  settings.channels = 2;
}

}  // namespace lvtest
