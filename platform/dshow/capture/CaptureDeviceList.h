#pragma once
// The capture devices of a category, as the system device enumerator lists them: the devices the
// category's lister finds now (the capture filters register it), then the devices a program (or
// a test) added. Every listing looks at the devices afresh.
#include <functional>
#include <string>
#include <vector>

#include "platform/com/Unknown.h"

// Creates the device's capture filter, asked for riid.
using CaptureFilterFactory = std::function<HRESULT(REFIID riid, void** ppv)>;

struct CaptureDeviceEntry {
  std::u16string friendlyName;
  CaptureFilterFactory create;
};

// Finds the devices of a category present now.
using CaptureDeviceLister = std::function<std::vector<CaptureDeviceEntry>()>;

// Sets the lister of the video or audio input category (a later one replaces it).
void SetCaptureDeviceLister(REFCLSID category, CaptureDeviceLister lister);

// Empty for a category other than video or audio input.
std::vector<CaptureDeviceEntry> ListCaptureDevices(REFCLSID category);

// Adds a device to the end of a category's list; the cookie removes it again.
DWORD AddCaptureDevice(REFCLSID category, std::u16string friendlyName, CaptureFilterFactory create);
void RemoveCaptureDevice(DWORD cookie);
