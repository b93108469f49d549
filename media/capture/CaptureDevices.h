#pragma once
// The capture devices of this machine behind the system device enumerator: the V4L2 video devices
// then "Test Pattern", the ALSA capture devices then "Test Tone".
#include "platform/com/HResult.h"

// Gives the enumerator its device listers and makes CLSID_SystemDeviceEnum creatable, once per
// process; S_OK or the registration's failure.
HRESULT RegisterCaptureDevices();
