/*
 * Declares the binary contracts through which the graph, filters, pins, enumerators and clocks
 * call each other. The interfaces consist of pure virtual methods, so the order of declaration
 * fixes the vtable layout and must not change. A graph holds filters, reaches their pins through
 * enumerators, connects those pins, and drives the filters through the state and clock methods
 * they inherit from IMediaFilter. LV_DECLARE_UUID ties each interface to its GUID, and the IID_
 * constants read it back through uuidof, so each GUID is written once.
 */
#pragma once
// The DirectShow filter, pin, clock, seeking and graph interfaces, in the platform's method order.
#include "platform/com/Unknown.h"
#include "platform/dshow/StorageInterfaces.h"
#include "platform/dshow/Types.h"

// Needed because method signatures use these names before their definitions. IBaseFilter uses
// IFilterGraph in the same way, so an include must already declare it.
struct IPin;
struct IEnumPins;
struct IEnumMediaTypes;
struct IEnumFilters;
struct IReferenceClock;

using HEVENT = DWORD_PTR;
using HSEMAPHORE = DWORD_PTR;

// Times are counted in units of 100 ns, so one second is 10000000.
struct IReferenceClock : public IUnknown {
  virtual HRESULT GetTime(REFERENCE_TIME* time) = 0;
  // The event is due at baseTime plus streamTime: a base of 97 s and a stream time of 5 s mean 102
  // s on the clock.
  virtual HRESULT AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT event,
                             DWORD_PTR* cookie) = 0;
  // Goes on every period until its cookie is given to Unadvise, whereas AdviseTime signals once.
  virtual HRESULT AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME period, HSEMAPHORE semaphore,
                                 DWORD_PTR* cookie) = 0;
  virtual HRESULT Unadvise(DWORD_PTR cookie) = 0;

 protected:
  // Protected and not virtual: deleting through the interface does not compile, so objects end
  // through Release, and no destructor slot enters the vtable. The other interfaces here do the
  // same.
  ~IReferenceClock() = default;
};

// The IPersist methods come before Stop in the vtable. FilterGraph implements this interface too,
// so a graph can be driven with the same calls as a filter.
struct IMediaFilter : public IPersist {
  virtual HRESULT Stop() = 0;
  virtual HRESULT Pause() = 0;
  // The start is the clock time at which stream time is zero, so a sample stamped 2 s is due at
  // start plus 2 s. The graph gives all its filters the same value.
  virtual HRESULT Run(REFERENCE_TIME start) = 0;
  // Zero milliseconds asks without waiting, which is how FilterGraph::WaitState polls.
  virtual HRESULT GetState(DWORD milliseconds, FILTER_STATE* state) = 0;
  // Null means no clock; the graph also passes null when a filter leaves it.
  virtual HRESULT SetSyncSource(IReferenceClock* clock) = 0;
  virtual HRESULT GetSyncSource(IReferenceClock** clock) = 0;

 protected:
  ~IMediaFilter() = default;
};

struct IBaseFilter : public IMediaFilter {
  virtual HRESULT EnumPins(IEnumPins** pins) = 0;
  virtual HRESULT FindPin(LPCWSTR id, IPin** pin) = 0;
  virtual HRESULT QueryFilterInfo(FILTER_INFO* info) = 0;
  // A null graph tells the filter that it is leaving. The graph holds a reference on the filter,
  // so a counted reference back would keep both alive.
  virtual HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) = 0;
  virtual HRESULT QueryVendorInfo(LPWSTR* vendorInfo) = 0;

 protected:
  ~IBaseFilter() = default;
};

struct IPin : public IUnknown {
  // Called on the output pin, which in turn calls ReceiveConnection on the other pin. A null type
  // leaves the choice to the two pins.
  virtual HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) = 0;
  // Breaks this end only, which is why FilterGraph::Disconnect calls it on both pins.
  virtual HRESULT Disconnect() = 0;
  // The pin returned carries a reference that the caller releases.
  virtual HRESULT ConnectedTo(IPin** pin) = 0;
  virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT QueryPinInfo(PIN_INFO* info) = 0;
  virtual HRESULT QueryDirection(PIN_DIRECTION* direction) = 0;
  // The string is allocated with CoTaskMemAlloc and freed by the caller.
  virtual HRESULT QueryId(LPWSTR* id) = 0;
  virtual HRESULT QueryAccept(const AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT EnumMediaTypes(IEnumMediaTypes** types) = 0;
  virtual HRESULT QueryInternalConnections(IPin** pins, ULONG* count) = 0;
  virtual HRESULT EndOfStream() = 0;
  virtual HRESULT BeginFlush() = 0;
  virtual HRESULT EndFlush() = 0;
  virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) = 0;

 protected:
  ~IPin() = default;
};

struct IEnumPins : public IUnknown {
  // Fewer items than asked for gives S_FALSE, and fetched may be null only when count is 1. Each
  // pin handed out carries a reference for the caller.
  virtual HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumPins** copy) = 0;

 protected:
  ~IEnumPins() = default;
};

struct IEnumMediaTypes : public IUnknown {
  // Each type handed out is a CoTaskMemAlloc record that the caller frees with DeleteMediaType.
  virtual HRESULT Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumMediaTypes** copy) = 0;

 protected:
  ~IEnumMediaTypes() = default;
};

struct IEnumFilters : public IUnknown {
  // Filters added or removed after the snapshot make FilterGraph's enumerator fail with
  // VFW_E_ENUM_OUT_OF_SYNC until Reset.
  virtual HRESULT Next(ULONG count, IBaseFilter** filters, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumFilters** copy) = 0;

 protected:
  ~IEnumFilters() = default;
};

// IMediaSeeking capabilities and positioning flags.
constexpr DWORD AM_SEEKING_CanSeekAbsolute = 0x1;
// Capabilities are separate bits: forwards and backwards together are 0x6.
constexpr DWORD AM_SEEKING_CanSeekForwards = 0x2;
constexpr DWORD AM_SEEKING_CanSeekBackwards = 0x4;
constexpr DWORD AM_SEEKING_CanGetCurrentPos = 0x8;
constexpr DWORD AM_SEEKING_CanGetStopPos = 0x10;
constexpr DWORD AM_SEEKING_CanGetDuration = 0x20;
constexpr DWORD AM_SEEKING_NoPositioning = 0x0;
constexpr DWORD AM_SEEKING_AbsolutePositioning = 0x1;
constexpr DWORD AM_SEEKING_RelativePositioning = 0x2;
// The low two bits are one value, not two flags: 0x3 is a mode of its own, so mask with 0x3 and
// compare.
constexpr DWORD AM_SEEKING_IncrementalPositioning = 0x3;
// This bit and the next are added to a positioning value: an absolute seek to a key frame is 0x1 |
// 0x4 = 0x5.
constexpr DWORD AM_SEEKING_SeekToKeyFrame = 0x4;
constexpr DWORD AM_SEEKING_ReturnTime = 0x8;

struct IMediaSeeking : public IUnknown {
  virtual HRESULT GetCapabilities(DWORD* capabilities) = 0;
  // The caller passes the capabilities it wants and gets back those that are present.
  virtual HRESULT CheckCapabilities(DWORD* capabilities) = 0;
  virtual HRESULT IsFormatSupported(const GUID* format) = 0;
  virtual HRESULT QueryPreferredFormat(GUID* format) = 0;
  virtual HRESULT GetTimeFormat(GUID* format) = 0;
  virtual HRESULT IsUsingTimeFormat(const GUID* format) = 0;
  virtual HRESULT SetTimeFormat(const GUID* format) = 0;
  virtual HRESULT GetDuration(LONGLONG* duration) = 0;
  virtual HRESULT GetStopPosition(LONGLONG* stop) = 0;
  virtual HRESULT GetCurrentPosition(LONGLONG* current) = 0;
  // A null format stands for the one currently set.
  virtual HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                    const GUID* sourceFormat) = 0;
  // Each position has its own flags, so one can move while the other stays. With
  // AM_SEEKING_ReturnTime the value is also written back.
  virtual HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) = 0;
  virtual HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) = 0;
  virtual HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) = 0;
  virtual HRESULT SetRate(double rate) = 0;
  virtual HRESULT GetRate(double* rate) = 0;
  virtual HRESULT GetPreroll(LONGLONG* preroll) = 0;

 protected:
  ~IMediaSeeking() = default;
};

struct IFilterGraph : public IUnknown {
  virtual HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) = 0;
  virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;
  virtual HRESULT EnumFilters(IEnumFilters** filters) = 0;
  virtual HRESULT FindFilterByName(LPCWSTR name, IBaseFilter** filter) = 0;
  virtual HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT Reconnect(IPin* pin) = 0;
  virtual HRESULT Disconnect(IPin* pin) = 0;
  virtual HRESULT SetDefaultSyncSource() = 0;

 protected:
  ~IFilterGraph() = default;
};

// Extends IFilterGraph by adding slots after its own, as IFilterGraph2 does in turn, so one
// pointer to the last serves all three.
struct IGraphBuilder : public IFilterGraph {
  virtual HRESULT Connect(IPin* out, IPin* in) = 0;
  virtual HRESULT Render(IPin* out) = 0;
  virtual HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) = 0;
  virtual HRESULT AddSourceFilter(LPCWSTR file, LPCWSTR filterName, IBaseFilter** filter) = 0;
  virtual HRESULT SetLogFile(DWORD_PTR file) = 0;
  virtual HRESULT Abort() = 0;
  virtual HRESULT ShouldOperationContinue() = 0;

 protected:
  ~IGraphBuilder() = default;
};

struct IFilterGraph2 : public IGraphBuilder {
  virtual HRESULT AddSourceFilterForMoniker(IMoniker* moniker, IBindCtx* context, LPCWSTR filterName,
                                            IBaseFilter** filter) = 0;
  virtual HRESULT ReconnectEx(IPin* pin, const AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT RenderEx(IPin* out, DWORD flags, DWORD* context) = 0;

 protected:
  ~IFilterGraph2() = default;
};

// These values must match the platform's, because filters built elsewhere ask for interfaces by
// them.
LV_DECLARE_UUID(IReferenceClock, "{56A86897-0AD4-11CE-B03A-0020AF0BA770}");
LV_DECLARE_UUID(IMediaFilter, "{56A86899-0AD4-11CE-B03A-0020AF0BA770}");
LV_DECLARE_UUID(IBaseFilter, "{56A86895-0AD4-11CE-B03A-0020AF0BA770}");
LV_DECLARE_UUID(IPin, "{56A86891-0AD4-11CE-B03A-0020AF0BA770}");
LV_DECLARE_UUID(IEnumPins, "{56A86892-0AD4-11CE-B03A-0020AF0BA770}");
LV_DECLARE_UUID(IEnumMediaTypes, "{89C31040-846B-11CE-97D3-00AA0055595A}");
LV_DECLARE_UUID(IEnumFilters, "{56A86893-0AD4-11CE-B03A-0020AF0BA770}");
LV_DECLARE_UUID(IMediaSeeking, "{36B73880-C2C8-11CF-8B46-00805F6CEF60}");
LV_DECLARE_UUID(IFilterGraph, "{56A8689F-0AD4-11CE-B03A-0020AF0BA770}");
LV_DECLARE_UUID(IGraphBuilder, "{56A868A9-0AD4-11CE-B03A-0020AF0BA770}");
LV_DECLARE_UUID(IFilterGraph2, "{36B73882-C2C8-11CF-8B46-00805F6CEF60}");

// Being inline, each constant is a single object however many sources include this header.
inline constexpr IID IID_IReferenceClock = uuidof<IReferenceClock>();
inline constexpr IID IID_IMediaFilter = uuidof<IMediaFilter>();
inline constexpr IID IID_IBaseFilter = uuidof<IBaseFilter>();
inline constexpr IID IID_IPin = uuidof<IPin>();
inline constexpr IID IID_IEnumPins = uuidof<IEnumPins>();
inline constexpr IID IID_IEnumMediaTypes = uuidof<IEnumMediaTypes>();
inline constexpr IID IID_IEnumFilters = uuidof<IEnumFilters>();
inline constexpr IID IID_IMediaSeeking = uuidof<IMediaSeeking>();
inline constexpr IID IID_IFilterGraph = uuidof<IFilterGraph>();
inline constexpr IID IID_IGraphBuilder = uuidof<IGraphBuilder>();
inline constexpr IID IID_IFilterGraph2 = uuidof<IFilterGraph2>();

// IMediaSeeking time formats.
inline constexpr GUID TIME_FORMAT_NONE = GUID_NULL;
// Positions in this format use the same 100 ns units as REFERENCE_TIME.
inline constexpr GUID TIME_FORMAT_MEDIA_TIME = GuidFromText("{7B785574-8C82-11CF-BC0C-00AA00AC74F6}");
