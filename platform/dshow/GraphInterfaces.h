#pragma once
// The DirectShow graph control, event and capture-building interfaces, in the platform's method
// order, with the event codes the graph and our filters raise.
#include "platform/com/Bstr.h"
#include "platform/dshow/FilterInterfaces.h"

struct ITypeInfo;
struct DISPPARAMS;
struct VARIANT;
struct EXCEPINFO;
struct IFileSinkFilter;
struct IAMCopyCaptureFileProgress;
using DISPID = LONG;

// Only the slots: nothing here is scripted, so the four methods answer E_NOTIMPL.
struct IDispatch : public IUnknown {
  virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
  virtual HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) = 0;
  virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) = 0;
  virtual HRESULT Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                         EXCEPINFO* exception, UINT* argError) = 0;

 protected:
  ~IDispatch() = default;
};

using OAFilterState = LONG;
using OAEVENT = LONG_PTR;
using OAHWND = LONG_PTR;
using REFTIME = double;  // seconds

struct IMediaControl : public IDispatch {
  virtual HRESULT Run() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Stop() = 0;
  // S_OK when the state is reached, VFW_S_STATE_INTERMEDIATE while a change is still pending
  // after the time-out, VFW_S_CANT_CUE for a paused live graph.
  virtual HRESULT GetState(LONG milliseconds, OAFilterState* state) = 0;
  virtual HRESULT RenderFile(BSTR file) = 0;
  virtual HRESULT AddSourceFilter(BSTR file, IDispatch** unknown) = 0;
  virtual HRESULT get_FilterCollection(IDispatch** unknown) = 0;
  virtual HRESULT get_RegFilterCollection(IDispatch** unknown) = 0;
  virtual HRESULT StopWhenReady() = 0;

 protected:
  ~IMediaControl() = default;
};

struct IMediaEvent : public IDispatch {
  // A manual-reset event, set while events are queued.
  virtual HRESULT GetEventHandle(OAEVENT* event) = 0;
  // E_ABORT when nothing arrives within the time-out.
  virtual HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG milliseconds) = 0;
  virtual HRESULT WaitForCompletion(LONG milliseconds, LONG* code) = 0;
  virtual HRESULT CancelDefaultHandling(LONG code) = 0;
  virtual HRESULT RestoreDefaultHandling(LONG code) = 0;
  virtual HRESULT FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;

 protected:
  ~IMediaEvent() = default;
};

struct IMediaEventEx : public IMediaEvent {
  virtual HRESULT SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instanceData) = 0;
  virtual HRESULT SetNotifyFlags(LONG flags) = 0;
  virtual HRESULT GetNotifyFlags(LONG* flags) = 0;

 protected:
  ~IMediaEventEx() = default;
};

struct IMediaEventSink : public IUnknown {
  virtual HRESULT Notify(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;

 protected:
  ~IMediaEventSink() = default;
};

struct IAMGraphStreams : public IUnknown {
  virtual HRESULT FindUpstreamInterface(IPin* pin, REFIID riid, void** ppv, DWORD flags) = 0;
  virtual HRESULT SyncUsingStreamOffset(BOOL useStreamOffset) = 0;
  virtual HRESULT SetMaxGraphLatency(REFERENCE_TIME maxLatency) = 0;

 protected:
  ~IAMGraphStreams() = default;
};

struct ICaptureGraphBuilder2 : public IUnknown {
  virtual HRESULT SetFiltergraph(IGraphBuilder* graph) = 0;
  virtual HRESULT GetFiltergraph(IGraphBuilder** graph) = 0;
  virtual HRESULT SetOutputFileName(const GUID* type, LPCOLESTR file, IBaseFilter** mux, IFileSinkFilter** sink) = 0;
  virtual HRESULT FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, REFIID riid,
                                void** ppv) = 0;
  // `source` is a filter or an output pin; a null renderer is not supported here.
  virtual HRESULT RenderStream(const GUID* category, const GUID* type, IUnknown* source, IBaseFilter* compressor,
                               IBaseFilter* renderer) = 0;
  virtual HRESULT ControlStream(const GUID* category, const GUID* type, IBaseFilter* filter, REFERENCE_TIME* start,
                                REFERENCE_TIME* stop, WORD startCookie, WORD stopCookie) = 0;
  virtual HRESULT AllocCapFile(LPCOLESTR file, ULONGLONG size) = 0;
  virtual HRESULT CopyCaptureFile(LPOLESTR oldFile, LPOLESTR newFile, int allowEscAbort,
                                  IAMCopyCaptureFileProgress* callback) = 0;
  virtual HRESULT FindPin(IUnknown* source, PIN_DIRECTION direction, const GUID* category, const GUID* type,
                          BOOL unconnected, int index, IPin** pin) = 0;

 protected:
  ~ICaptureGraphBuilder2() = default;
};

// Property sets of pins; capture pins report their category through AMPROPSETID_Pin.
struct IKsPropertySet : public IUnknown {
  virtual HRESULT Set(REFGUID propSet, DWORD id, LPVOID instanceData, DWORD instanceLength, LPVOID propertyData,
                      DWORD dataLength) = 0;
  virtual HRESULT Get(REFGUID propSet, DWORD id, LPVOID instanceData, DWORD instanceLength, LPVOID propertyData,
                      DWORD dataLength, DWORD* returned) = 0;
  virtual HRESULT QuerySupported(REFGUID propSet, DWORD id, DWORD* typeSupport) = 0;

 protected:
  ~IKsPropertySet() = default;
};

inline constexpr GUID AMPROPSETID_Pin = GuidFromText("{9B00F101-1567-11D1-B3F1-00AA003761C5}");
constexpr DWORD AMPROPERTY_PIN_CATEGORY = 0;
constexpr DWORD KSPROPERTY_SUPPORT_GET = 1;
// IKsPropertySet's refusals: HRESULT_FROM_WIN32 of ERROR_SET_NOT_FOUND and of ERROR_NOT_FOUND.
constexpr HRESULT E_PROP_SET_UNSUPPORTED = MakeHResult(0x80070492);
constexpr HRESULT E_PROP_ID_UNSUPPORTED = MakeHResult(0x80070490);

// FindInterface's search directions, in place of a pin category.
inline constexpr GUID LOOK_UPSTREAM_ONLY = GuidFromText("{AC798BE0-98E3-11D1-B3F1-00AA003761C5}");
inline constexpr GUID LOOK_DOWNSTREAM_ONLY = GuidFromText("{AC798BE1-98E3-11D1-B3F1-00AA003761C5}");

LV_DECLARE_UUID(IKsPropertySet, "{31EFAC30-515C-11D0-A9AA-00AA0061BE93}");
LV_DECLARE_UUID(IDispatch, "{00020400-0000-0000-C000-000000000046}");
LV_DECLARE_UUID(IMediaControl, "{56A868B1-0AD4-11CE-B03A-0020AF0BA770}");
LV_DECLARE_UUID(IMediaEvent, "{56A868B6-0AD4-11CE-B03A-0020AF0BA770}");
LV_DECLARE_UUID(IMediaEventEx, "{56A868C0-0AD4-11CE-B03A-0020AF0BA770}");
LV_DECLARE_UUID(IMediaEventSink, "{56A868A2-0AD4-11CE-B03A-0020AF0BA770}");
LV_DECLARE_UUID(IAMGraphStreams, "{632105FA-072E-11D3-8AF9-00C04FB6BD3D}");
LV_DECLARE_UUID(ICaptureGraphBuilder2, "{93E5A4E0-2D50-11D2-ABFA-00A0C9C6E38D}");

inline constexpr IID IID_IKsPropertySet = uuidof<IKsPropertySet>();
inline constexpr IID IID_IDispatch = uuidof<IDispatch>();
inline constexpr IID IID_IMediaControl = uuidof<IMediaControl>();
inline constexpr IID IID_IMediaEvent = uuidof<IMediaEvent>();
inline constexpr IID IID_IMediaEventEx = uuidof<IMediaEventEx>();
inline constexpr IID IID_IMediaEventSink = uuidof<IMediaEventSink>();
inline constexpr IID IID_IAMGraphStreams = uuidof<IAMGraphStreams>();
inline constexpr IID IID_ICaptureGraphBuilder2 = uuidof<ICaptureGraphBuilder2>();

// Event codes. EC_COMPLETE reaches the application once every renderer has sent it; the codes
// from EC_USER on are private to the system's own filters and pass through unchanged.
constexpr LONG EC_COMPLETE = 0x01;
constexpr LONG EC_USERABORT = 0x02;
constexpr LONG EC_ERRORABORT = 0x03;
constexpr LONG EC_STREAM_CONTROL_STOPPED = 0x1A;
constexpr LONG EC_STREAM_CONTROL_STARTED = 0x1B;
constexpr LONG EC_DEVICE_LOST = 0x1F;
constexpr LONG EC_USER = 0x8000;

// IMediaEventEx notify flags: with NONOTIFY the event handle is never set and nothing is queued.
constexpr LONG AM_MEDIAEVENT_NONOTIFY = 0x01;

// IAMGraphStreams::FindUpstreamInterface flags.
constexpr DWORD AM_INTF_SEARCH_INPUT_PIN = 0x1;
constexpr DWORD AM_INTF_SEARCH_OUTPUT_PIN = 0x2;
constexpr DWORD AM_INTF_SEARCH_FILTER = 0x4;
