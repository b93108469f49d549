#pragma once
// The renderer interfaces the engine and the window call on the preview renderers, and the frame
// sink of ours through which the video renderer hands its frames on (to a window, or to a test).
#include "platform/dshow/GraphInterfaces.h"
#include "platform/win32/DeviceContext.h"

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

constexpr LONG OATRUE = -1;
constexpr LONG OAFALSE = 0;

// The renderer's own window, a child of its owner once the owner is set.
struct IVideoWindow : public IDispatch {
  virtual HRESULT put_Caption(BSTR caption) = 0;
  virtual HRESULT get_Caption(BSTR* caption) = 0;
  virtual HRESULT put_WindowStyle(LONG style) = 0;
  virtual HRESULT get_WindowStyle(LONG* style) = 0;
  virtual HRESULT put_WindowStyleEx(LONG style) = 0;
  virtual HRESULT get_WindowStyleEx(LONG* style) = 0;
  virtual HRESULT put_AutoShow(LONG autoShow) = 0;
  virtual HRESULT get_AutoShow(LONG* autoShow) = 0;
  virtual HRESULT put_WindowState(LONG state) = 0;
  virtual HRESULT get_WindowState(LONG* state) = 0;
  virtual HRESULT put_BackgroundPalette(LONG palette) = 0;
  virtual HRESULT get_BackgroundPalette(LONG* palette) = 0;
  virtual HRESULT put_Visible(LONG visible) = 0;
  virtual HRESULT get_Visible(LONG* visible) = 0;
  virtual HRESULT put_Left(LONG left) = 0;
  virtual HRESULT get_Left(LONG* left) = 0;
  virtual HRESULT put_Width(LONG width) = 0;
  virtual HRESULT get_Width(LONG* width) = 0;
  virtual HRESULT put_Top(LONG top) = 0;
  virtual HRESULT get_Top(LONG* top) = 0;
  virtual HRESULT put_Height(LONG height) = 0;
  virtual HRESULT get_Height(LONG* height) = 0;
  virtual HRESULT put_Owner(OAHWND owner) = 0;
  virtual HRESULT get_Owner(OAHWND* owner) = 0;
  virtual HRESULT put_MessageDrain(OAHWND drain) = 0;
  virtual HRESULT get_MessageDrain(OAHWND* drain) = 0;
  virtual HRESULT get_BorderColor(LONG* colour) = 0;
  virtual HRESULT put_BorderColor(LONG colour) = 0;
  virtual HRESULT get_FullScreenMode(LONG* mode) = 0;
  virtual HRESULT put_FullScreenMode(LONG mode) = 0;
  virtual HRESULT SetWindowForeground(LONG focus) = 0;
  virtual HRESULT NotifyOwnerMessage(OAHWND window, LONG message, LONG_PTR wParam, LONG_PTR lParam) = 0;
  virtual HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) = 0;
  virtual HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) = 0;
  virtual HRESULT GetMinIdealImageSize(LONG* width, LONG* height) = 0;
  virtual HRESULT GetMaxIdealImageSize(LONG* width, LONG* height) = 0;
  virtual HRESULT GetRestorePosition(LONG* left, LONG* top, LONG* width, LONG* height) = 0;
  virtual HRESULT HideCursor(LONG hide) = 0;
  virtual HRESULT IsCursorHidden(LONG* hidden) = 0;

 protected:
  ~IVideoWindow() = default;
};

// A rectangle in parts of the video's width and height (0.0 to 1.0).
struct NORMALIZEDRECT {
  float left;
  float top;
  float right;
  float bottom;
};

// VMRALPHABITMAP flags.
constexpr DWORD VMRBITMAP_DISABLE = 0x1;
constexpr DWORD VMRBITMAP_HDC = 0x2;
constexpr DWORD VMRBITMAP_ENTIREDDS = 0x4;
constexpr DWORD VMRBITMAP_SRCCOLORKEY = 0x8;
constexpr DWORD VMRBITMAP_SRCRECT = 0x10;

struct IDirectDrawSurface7;

struct VMRALPHABITMAP {
  DWORD dwFlags;
  HDC hdc;
  IDirectDrawSurface7* pDDS;
  RECT rSrc;
  NORMALIZEDRECT rDest;
  float fAlpha;
  COLORREF clrSrcKey;
};

// The picture the mixer blends over the video: copied from the device context when it is set.
struct IVMRMixerBitmap : public IUnknown {
  virtual HRESULT SetAlphaBitmap(const VMRALPHABITMAP* bitmap) = 0;
  virtual HRESULT UpdateAlphaBitmapParameters(VMRALPHABITMAP* bitmap) = 0;
  virtual HRESULT GetAlphaBitmapParameters(VMRALPHABITMAP* bitmap) = 0;

 protected:
  ~IVMRMixerBitmap() = default;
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
LV_DECLARE_UUID(IVideoWindow, "{56A868B4-0AD4-11CE-B03A-0020AF0BA770}");
LV_DECLARE_UUID(IVMRMixerBitmap, "{1E673275-0257-40AA-AF20-7C608D4A0428}");
LV_DECLARE_UUID(IVideoFrameSink, "{18FC10CC-04C8-49A2-B2CA-DADE340CFE24}");
LV_DECLARE_UUID(IVideoFrameSource, "{FA4B629C-05C9-4092-B305-DDE074D167DF}");

inline constexpr IID IID_IVMRFilterConfig = uuidof<IVMRFilterConfig>();
inline constexpr IID IID_IBasicVideo = uuidof<IBasicVideo>();
inline constexpr IID IID_IVideoWindow = uuidof<IVideoWindow>();
inline constexpr IID IID_IVMRMixerBitmap = uuidof<IVMRMixerBitmap>();
inline constexpr IID IID_IVideoFrameSink = uuidof<IVideoFrameSink>();
inline constexpr IID IID_IVideoFrameSource = uuidof<IVideoFrameSource>();
