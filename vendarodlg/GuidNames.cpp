/*
 * Turns a GUID into readable text by looking it up in a table fixed at compile time. One macro
 * builds each row from the identifier of a GUID constant, so the text and the value come from the
 * same word and cannot drift apart. GuidName walks the rows from the top and falls back to two
 * fixed texts when no row matches. Nothing here allocates or changes state, so calls need no setup
 * and may come from several threads at once. To make another GUID known, add one row with its
 * constant and include the header that declares it.
 */
#include "vendarodlg/GuidNames.h"

#include "platform/com/ClassRegistry.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/Stream.h"
#include "platform/com/Unknown.h"
#include "platform/dshow/CaptureInterfaces.h"
#include "platform/dshow/ConfigInterfaces.h"
#include "platform/dshow/FilterInterfaces.h"
#include "platform/dshow/GraphInterfaces.h"
#include "platform/dshow/Guids.h"
#include "platform/dshow/RendererInterfaces.h"
#include "platform/dshow/SampleInterfaces.h"
#include "platform/dshow/StorageInterfaces.h"
#include "platform/dshow/SystemClasses.h"
#include "platform/dshow/TimecodeInterfaces.h"

namespace {

// One row of the table. Both members must be compile-time constants because the table is
// constexpr, so a GUID that is only known at run time cannot be listed here.
struct GuidEntry {
  // Points at a string literal, which lives as long as the program. That is why GuidName can
  // return this pointer without copying the text.
  const char16_t* name;
  GUID guid;
};

// Builds a row from one identifier: #id turns it into text and the u prefix makes that a UTF-16
// literal, while the plain id supplies the value. LV_GUID_ENTRY(IID_IPin), for example, becomes
// GuidEntry{u"IID_IPin", IID_IPin}. The text is the identifier as spelled in the table, even if
// that identifier is itself a macro, so the constant's own name has to be passed and not an alias
// or an expression.
#define LV_GUID_ENTRY(id) GuidEntry{u## #id, id}

// Media types, subtypes, classes, formats and categories first, in the order of the SDK's name
// list; the interface ids, which that list does not hold, after them. The zero GUID (also
// TIME_FORMAT_NONE) is left out: it is named GUID_NULL.
constexpr GuidEntry kGuidNames[] = {
    LV_GUID_ENTRY(MEDIASUBTYPE_None),
    LV_GUID_ENTRY(MEDIATYPE_Video),
    LV_GUID_ENTRY(MEDIATYPE_Audio),
    LV_GUID_ENTRY(MEDIATYPE_Stream),
    LV_GUID_ENTRY(MEDIATYPE_Interleaved),
    LV_GUID_ENTRY(MEDIASUBTYPE_IYUV),
    LV_GUID_ENTRY(MEDIASUBTYPE_YVU9),
    LV_GUID_ENTRY(MEDIASUBTYPE_YUY2),
    LV_GUID_ENTRY(MEDIASUBTYPE_YVYU),
    LV_GUID_ENTRY(MEDIASUBTYPE_UYVY),
    LV_GUID_ENTRY(MEDIASUBTYPE_RGB1),
    LV_GUID_ENTRY(MEDIASUBTYPE_RGB4),
    LV_GUID_ENTRY(MEDIASUBTYPE_RGB8),
    LV_GUID_ENTRY(MEDIASUBTYPE_RGB565),
    LV_GUID_ENTRY(MEDIASUBTYPE_RGB555),
    LV_GUID_ENTRY(MEDIASUBTYPE_RGB24),
    LV_GUID_ENTRY(MEDIASUBTYPE_RGB32),
    LV_GUID_ENTRY(MEDIASUBTYPE_ARGB1555),
    LV_GUID_ENTRY(MEDIASUBTYPE_ARGB32),
    LV_GUID_ENTRY(MEDIASUBTYPE_MPEG1Packet),
    LV_GUID_ENTRY(MEDIASUBTYPE_PCM),
    LV_GUID_ENTRY(MEDIASUBTYPE_dvsd),
    LV_GUID_ENTRY(MEDIASUBTYPE_YV12),
    LV_GUID_ENTRY(MEDIASUBTYPE_I420),
    LV_GUID_ENTRY(CLSID_CaptureGraphBuilder2),
    LV_GUID_ENTRY(CLSID_SystemClock),
    LV_GUID_ENTRY(CLSID_FilterGraph),
    LV_GUID_ENTRY(CLSID_SystemDeviceEnum),
    LV_GUID_ENTRY(CLSID_VideoInputDeviceCategory),
    LV_GUID_ENTRY(CLSID_AudioInputDeviceCategory),
    LV_GUID_ENTRY(CLSID_InfTee),
    LV_GUID_ENTRY(CLSID_VideoRenderer),
    LV_GUID_ENTRY(CLSID_DVSplitter),
    LV_GUID_ENTRY(CLSID_DVVideoCodec),
    LV_GUID_ENTRY(CLSID_NullRenderer),
    LV_GUID_ENTRY(CLSID_VideoMixingRenderer),
    LV_GUID_ENTRY(FORMAT_None),
    LV_GUID_ENTRY(FORMAT_VideoInfo),
    LV_GUID_ENTRY(FORMAT_VideoInfo2),
    LV_GUID_ENTRY(FORMAT_WaveFormatEx),
    LV_GUID_ENTRY(FORMAT_MPEGVideo),
    LV_GUID_ENTRY(FORMAT_DvInfo),
    LV_GUID_ENTRY(FORMAT_MPEG2Video),
    LV_GUID_ENTRY(LOOK_UPSTREAM_ONLY),
    LV_GUID_ENTRY(LOOK_DOWNSTREAM_ONLY),
    LV_GUID_ENTRY(TIME_FORMAT_MEDIA_TIME),
    LV_GUID_ENTRY(AMPROPSETID_Pin),
    LV_GUID_ENTRY(PIN_CATEGORY_CAPTURE),
    LV_GUID_ENTRY(PIN_CATEGORY_PREVIEW),
    LV_GUID_ENTRY(MEDIASUBTYPE_NM),
    LV_GUID_ENTRY(CLSID_CineFormDemuxer),
    LV_GUID_ENTRY(IID_IUnknown),
    LV_GUID_ENTRY(IID_IClassFactory),
    LV_GUID_ENTRY(IID_IDispatch),
    LV_GUID_ENTRY(IID_ISequentialStream),
    LV_GUID_ENTRY(IID_IStream),
    LV_GUID_ENTRY(IID_IPersist),
    LV_GUID_ENTRY(IID_IPersistStream),
    LV_GUID_ENTRY(IID_IPropertyBag),
    LV_GUID_ENTRY(IID_IMoniker),
    LV_GUID_ENTRY(IID_IEnumMoniker),
    LV_GUID_ENTRY(IID_IEnumConnections),
    LV_GUID_ENTRY(IID_IConnectionPoint),
    LV_GUID_ENTRY(IID_IEnumConnectionPoints),
    LV_GUID_ENTRY(IID_IConnectionPointContainer),
    LV_GUID_ENTRY(IID_ICreateDevEnum),
    LV_GUID_ENTRY(IID_IReferenceClock),
    LV_GUID_ENTRY(IID_IMediaFilter),
    LV_GUID_ENTRY(IID_IBaseFilter),
    LV_GUID_ENTRY(IID_IPin),
    LV_GUID_ENTRY(IID_IEnumPins),
    LV_GUID_ENTRY(IID_IEnumMediaTypes),
    LV_GUID_ENTRY(IID_IEnumFilters),
    LV_GUID_ENTRY(IID_IMediaSeeking),
    LV_GUID_ENTRY(IID_IFilterGraph),
    LV_GUID_ENTRY(IID_IGraphBuilder),
    LV_GUID_ENTRY(IID_IFilterGraph2),
    LV_GUID_ENTRY(IID_IMediaSample),
    LV_GUID_ENTRY(IID_IMediaSample2),
    LV_GUID_ENTRY(IID_IMemAllocator),
    LV_GUID_ENTRY(IID_IMemInputPin),
    LV_GUID_ENTRY(IID_IMediaControl),
    LV_GUID_ENTRY(IID_IMediaEvent),
    LV_GUID_ENTRY(IID_IMediaEventEx),
    LV_GUID_ENTRY(IID_IMediaEventSink),
    LV_GUID_ENTRY(IID_IAMGraphStreams),
    LV_GUID_ENTRY(IID_ICaptureGraphBuilder2),
    LV_GUID_ENTRY(IID_IKsPropertySet),
    LV_GUID_ENTRY(IID_IAMStreamConfig),
    LV_GUID_ENTRY(IID_IAMBufferNegotiation),
    LV_GUID_ENTRY(IID_IAMCrossbar),
    LV_GUID_ENTRY(IID_ISpecifyPropertyPages),
    LV_GUID_ENTRY(IID_IAMAudioInputMixer),
    LV_GUID_ENTRY(IID_IAMExtTransport),
    LV_GUID_ENTRY(IID_IAMVfwCaptureDialogs),
    LV_GUID_ENTRY(IID_IAMTimecodeReader),
    LV_GUID_ENTRY(IID_IAMTimecodeDisplay),
    LV_GUID_ENTRY(IID_IVMRFilterConfig),
    LV_GUID_ENTRY(IID_IBasicVideo),
    LV_GUID_ENTRY(IID_IVideoFrameSink),
    LV_GUID_ENTRY(IID_IVideoFrameSource),
};

#undef LV_GUID_ENTRY

}  // namespace

// The result is never null and must not be freed, so it can be written to a stream directly. The
// unknown text is the same for every GUID that is not listed; a caller that has to tell such GUIDs
// apart must print the value as well.
const char16_t* GuidName(REFGUID guid) {
  // A linear search. Should two constants carry the same value, the upper row decides the name, so
  // the order of the table matters for such aliases.
  for (const GuidEntry& entry : kGuidNames)
    if (entry.guid == guid) return entry.name;
  // Reached only when no row matched. The zero GUID is tested here and not in the table, so a row
  // with a zero value would win over this name.
  return guid == GUID_NULL ? u"GUID_NULL" : u"Unknown GUID Name";
}
