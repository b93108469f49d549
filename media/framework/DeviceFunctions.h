#pragma once
// The capture devices and their formats as the encoder window lists them: unique display names
// per category, the device filter for a name, frame sizes, frame rates and sample rates, the
// capture format, the crossbar routing. Every probe builds its own temporary graph and holds no
// state between calls. DV camcorders and the AV/C tape device do not exist here; their paths
// answer as on a machine without them.
#include <cstdint>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "platform/dshow/FilterInterfaces.h"
#include "platform/dshow/GraphInterfaces.h"

using FrameSize = std::pair<std::int32_t, std::int32_t>;  // width, height

// The "FriendlyName" of each device of the category, in enumeration order (cut to 1023
// characters); E_FAIL for a category without devices, the enumerator's error otherwise.
HRESULT EnumerateDeviceNames(REFCLSID category, std::vector<std::u16string>& names);
// Display names: the second device of a name gets " [1]", the third " [2]"; a first device whose
// name holds "[" gets " [0]". S_OK.
HRESULT GetVideoDeviceNames(std::vector<std::u16string>& names);
// The audio input devices, then the video devices that deliver audio. S_OK.
HRESULT GetAudioDeviceNames(std::vector<std::u16string>& names);
bool GetVideoDeviceName(int index, std::u16string& name);
bool GetAudioDeviceName(int index, std::u16string& name);
// True when the name is listed; a name with "[" listed with " [0]" appended is rewritten to it.
bool ValidateVideoDeviceName(std::u16string& name);
bool ValidateAudioDeviceName(std::u16string& name);
// The device filter of a display name, bound from its moniker; E_FAIL when nothing matches.
HRESULT FilterInstance(REFCLSID category, const std::u16string& name, IBaseFilter** filter);

bool IsDvDevice(const std::u16string& name);
// S_OK with mode 0 (525 lines) or 1; E_FAIL without the device or its transport; the
// transport's error when its signal cannot be read (mode untouched).
HRESULT GetDvSignalMode(const std::u16string& name, int* mode);
// The frame sizes, once each, by width and then height; E_FAIL when the device cannot be probed.
HRESULT GetVideoDeviceCapabilities(const std::u16string& name, std::list<FrameSize>& sizes);
// The capture format's rate rounded down to hundredths; E_FAIL for a format other than
// VideoInfo. A format without a frame time leaves the rate as it is.
HRESULT GetDeviceDefaultFrameRate(const std::u16string& name, double* rate);
// The standard rates with the device's default one among them, largest first. S_OK.
HRESULT GetFrameRateList(const std::u16string& name, std::list<double>& rates);
HRESULT HasAudioCapturePin(REFCLSID category, const std::u16string& name);
// The standard rates the device offers at that channel count and 16 bits.
HRESULT GetAudioSampleRates(const std::u16string& name, std::vector<std::int32_t>& rates, int channels);

HRESULT SetVideoCaptureFormat(ICaptureGraphBuilder2* builder, IBaseFilter* filter, REFGUID subtype, int width,
                              int height, double framesPerSecond);
HRESULT SetAudioCaptureFormat(ICaptureGraphBuilder2* builder, IBaseFilter* filter, int channels,
                              int samplesPerSecond, int bitsPerSample);
HRESULT GetCrossbarRouting(ICaptureGraphBuilder2* builder, IBaseFilter* filter, LONG* videoInput, LONG* audioInput);
HRESULT SetCrossbarRouting(ICaptureGraphBuilder2* builder, IBaseFilter* filter, LONG videoInput, LONG audioInput);
// The interface of the first output pin with a media type of that major type that has it.
HRESULT FindPinInterface(IBaseFilter* filter, void** out, REFGUID majorType, REFIID riid);

// 2 or 1 for the AAC encoder filter class that can be created, 0 for none.
int GetAacEncoderKind();
// False when a display attached to the desktop reports reduced hardware acceleration.
bool IsDisplayAccelerationSufficient();
