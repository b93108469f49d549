#pragma once
// What the encoding graph creates its own filters with, finds devices with and clears the source
// graph with: our creation entries and graph functions by default. Tests put a failing or
// refusing stand-in in one place.
#include <string>

#include "media/framework/CreationEntries.h"
#include "media/framework/DeviceFunctions.h"
#include "media/framework/GraphFunctions.h"

namespace VDCore {

struct EncodingGraphEntries {
  using Create = HRESULT (*)(IUnknown* outer, REFIID riid, void** ppv);

  Create fpsController = CreateInstance_FpsController;
  Create deinterlace = CreateInstance_Deinterlace;
  Create yv12 = CreateInstance_YUV12;
  Create crop = CreateInstance_Crop;
  Create resize = CreateInstance_Resize;
  Create vp6 = FlvEncVP6CreateInstance;
  Create h264 = FlvEncH264CreateInstance;
  Create mux = FlvMuxCreateInstance;
  Create mp3 = MP3TransCreateInstance;
  Create nellymoser = FlvEncNMCreateInstance;
  Create audioFiller = CreateInstance_AudioFiller;
  Create resampler = FixSampleRateCreateInstance;
  Create infTee = CreateInstance_InfTee;
  HRESULT (*filterInstance)(REFCLSID category, const std::u16string& name, IBaseFilter** filter) = FilterInstance;
  HRESULT (*removeDownstream)(IFilterGraph* graph, IBaseFilter* filter) = RemoveFiltersDownstreamFromSources;
};

}  // namespace VDCore
