#pragma once
// What a timecode plug-in library and its host (the encoding engine) share: the one export, the
// reader interface in slot order, its value ids and position bits, and the host callback.
#include "platform/com/Unknown.h"
#include "platform/dshow/FilterInterfaces.h"

// Called on the streaming thread that delivers a video sample, before the sample goes on: the
// sample's start time and its timecode "HH:MM:SS:FF" (zero-terminated). Both pointers are valid
// only during the call.
using TimecodeCallback = void (*)(const REFERENCE_TIME* sampleStart, const char* timecode);

// GetValue and SetValue ids.
constexpr LONG kTimecodeVitcLine = 0;
constexpr LONG kTimecodeBurnIn = 1;
constexpr LONG kTimecodePosition = 2;

// Position bits: one vertical and one horizontal choice, ORed.
constexpr LONG kTimecodeBottom = 1;
constexpr LONG kTimecodeMiddle = 2;
constexpr LONG kTimecodeTop = 4;
constexpr LONG kTimecodeVerticalMask = 7;
constexpr LONG kTimecodeLeft = 8;
constexpr LONG kTimecodeCenter = 16;
constexpr LONG kTimecodeRight = 32;
constexpr LONG kTimecodeHorizontalMask = 56;

struct ITimecode : public IUnknown {
  // Fails when the plug-in cannot read the device's timecode.
  virtual HRESULT SetDevice(IUnknown* captureFilter) = 0;
  virtual HRESULT GetValue(LONG id, LONG* value) = 0;
  virtual HRESULT SetValue(LONG id, LONG value) = 0;
  // Puts the plug-in's filter behind the device; *pluginFilter gets one reference.
  virtual HRESULT AttachToGraph(IGraphBuilder* graph, IBaseFilter* captureFilter, IBaseFilter** pluginFilter) = 0;
  // One registration for the whole process; the last call wins.
  virtual HRESULT SetCallback(TimecodeCallback callback) = 0;

 protected:
  ~ITimecode() = default;
};

LV_DECLARE_UUID(ITimecode, "{8AE6B0C1-929A-4321-936F-492661EB8CEB}");
inline constexpr IID IID_ITimecode = uuidof<ITimecode>();

// The library's only export, looked up by this name.
inline constexpr const char kPrepareTimecodeReaderInstanceName[] = "PrepareTimecodeReaderInstance";
using PrepareTimecodeReaderInstanceFn = HRESULT (*)(const CLSID* classId, const IID* interfaceId, void** out);

extern "C" HRESULT PrepareTimecodeReaderInstance(const CLSID* classId, const IID* interfaceId, void** out);
