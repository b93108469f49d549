#pragma once
// The renderer interfaces the engine calls on its preview renderers, and the frame sink of ours
// through which the video renderer hands its frames on (to a window, or to a test).
#include "platform/dshow/GraphInterfaces.h"

struct IVMRImageCompositor;

struct IVMRFilterConfig : public IUnknown {
  virtual HRESULT SetImageCompositor(IVMRImageCompositor* compositor) = 0;
  virtual HRESULT SetNumberOfStreams(DWORD streams) = 0;
  virtual HRESULT GetNumberOfStreams(DWORD* streams) = 0;
  virtual HRESULT SetRenderingPrefs(DWORD prefs) = 0;
  virtual HRESULT GetRenderingPrefs(DWORD* prefs) = 0;
  virtual HRESULT SetRenderingMode(DWORD mode) = 0;
  virtual HRESULT GetRenderingMode(DWORD* mode) = 0;

 protected:
  ~IVMRFilterConfig() = default;
};

// VMR rendering modes.
constexpr DWORD VMRMode_Windowed = 0x1;
constexpr DWORD VMRMode_Windowless = 0x2;
constexpr DWORD VMRMode_Renderless = 0x4;
// The mixer takes at most 16 streams.
constexpr DWORD MAX_MIXER_STREAMS = 16;

struct IBasicVideo : public IDispatch {
  virtual HRESULT get_AvgTimePerFrame(REFTIME* time) = 0;
  virtual HRESULT get_BitRate(LONG* rate) = 0;
  virtual HRESULT get_BitErrorRate(LONG* rate) = 0;
  virtual HRESULT get_VideoWidth(LONG* width) = 0;
  virtual HRESULT get_VideoHeight(LONG* height) = 0;
  virtual HRESULT put_SourceLeft(LONG value) = 0;
  virtual HRESULT get_SourceLeft(LONG* value) = 0;
  virtual HRESULT put_SourceWidth(LONG value) = 0;
  virtual HRESULT get_SourceWidth(LONG* value) = 0;
  virtual HRESULT put_SourceTop(LONG value) = 0;
  virtual HRESULT get_SourceTop(LONG* value) = 0;
  virtual HRESULT put_SourceHeight(LONG value) = 0;
  virtual HRESULT get_SourceHeight(LONG* value) = 0;
  virtual HRESULT put_DestinationLeft(LONG value) = 0;
  virtual HRESULT get_DestinationLeft(LONG* value) = 0;
  virtual HRESULT put_DestinationWidth(LONG value) = 0;
  virtual HRESULT get_DestinationWidth(LONG* value) = 0;
  virtual HRESULT put_DestinationTop(LONG value) = 0;
  virtual HRESULT get_DestinationTop(LONG* value) = 0;
  virtual HRESULT put_DestinationHeight(LONG value) = 0;
  virtual HRESULT get_DestinationHeight(LONG* value) = 0;
  virtual HRESULT SetSourcePosition(LONG left, LONG top, LONG width, LONG height) = 0;
  virtual HRESULT GetSourcePosition(LONG* left, LONG* top, LONG* width, LONG* height) = 0;
  virtual HRESULT SetDefaultSourcePosition() = 0;
  virtual HRESULT SetDestinationPosition(LONG left, LONG top, LONG width, LONG height) = 0;
  virtual HRESULT GetDestinationPosition(LONG* left, LONG* top, LONG* width, LONG* height) = 0;
  virtual HRESULT SetDefaultDestinationPosition() = 0;
  virtual HRESULT GetVideoSize(LONG* width, LONG* height) = 0;
  virtual HRESULT GetVideoPaletteEntries(LONG start, LONG count, LONG* retrieved, LONG* palette) = 0;
  virtual HRESULT GetCurrentImage(LONG* bufferSize, LONG* image) = 0;
  virtual HRESULT IsUsingDefaultSource() = 0;
  virtual HRESULT IsUsingDefaultDestination() = 0;

 protected:
  ~IBasicVideo() = default;
};

// One rendered frame: the input it came on, the connection's media type, the part of the picture
// to show (IBasicVideo's source rectangle), the sample's bytes and its stream times.
struct VideoFrame {
  DWORD stream;
  const AM_MEDIA_TYPE* type;
  RECT source;
  const BYTE* data;
  LONG length;
  REFERENCE_TIME start;
  REFERENCE_TIME stop;
  bool timeValid;
};

// Called on the streaming thread that delivered the frame; the frame is valid during the call.
struct IVideoFrameSink : public IUnknown {
  virtual void OnVideoFrame(const VideoFrame& frame) = 0;

 protected:
  ~IVideoFrameSink() = default;
};

// Offered by the video renderer: the sink it hands every frame to (one reference held; null
// clears it). SetFrameSink returns once no frame is being handed to the old sink, so a sink must
// not wait, inside OnVideoFrame, for a thread that may be setting the sink.
struct IVideoFrameSource : public IUnknown {
  virtual HRESULT SetFrameSink(IVideoFrameSink* sink) = 0;

 protected:
  ~IVideoFrameSource() = default;
};

LV_DECLARE_UUID(IVMRFilterConfig, "{9E5530C5-7034-48B4-BB46-0B8A6EFC8E36}");
LV_DECLARE_UUID(IBasicVideo, "{56A868B5-0AD4-11CE-B03A-0020AF0BA770}");
LV_DECLARE_UUID(IVideoFrameSink, "{18FC10CC-04C8-49A2-B2CA-DADE340CFE24}");
LV_DECLARE_UUID(IVideoFrameSource, "{FA4B629C-05C9-4092-B305-DDE074D167DF}");

inline constexpr IID IID_IVMRFilterConfig = uuidof<IVMRFilterConfig>();
inline constexpr IID IID_IBasicVideo = uuidof<IBasicVideo>();
inline constexpr IID IID_IVideoFrameSink = uuidof<IVideoFrameSink>();
inline constexpr IID IID_IVideoFrameSource = uuidof<IVideoFrameSource>();
