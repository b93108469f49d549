#pragma once
// The video renderer, standing for both the Video Renderer and the Video Mixing Renderer: it
// takes uncompressed video (VIDEOINFOHEADER or VIDEOINFOHEADER2) and hands every frame, with
// its source rectangle, to the frame sink registered through IVideoFrameSource, on the
// streaming thread. The mixing kind also answers IVMRFilterConfig, whose SetNumberOfStreams
// gives it that many inputs ("VMR Input0", ...), and IVMRMixerBitmap. IBasicVideo reports the
// connected format and keeps the source and destination rectangles. IVideoWindow keeps the
// window's settings and, once it has an owner, the window the window layer made for it
// (RendererWindow.h), which gets the frames too.
#include <memory>
#include <string>

#include "platform/dshow/Formats.h"
#include "platform/dshow/RendererInterfaces.h"
#include "platform/dshow/RendererWindow.h"
#include "platform/dshow/SystemRenderer.h"

class VideoRenderer final : public SystemRenderer,
                            public IVMRFilterConfig,
                            public IBasicVideo,
                            public IVideoWindow,
                            public IVMRMixerBitmap,
                            public IVideoFrameSource {
 public:
  VideoRenderer(IUnknown* outer, bool mixing);
  ~VideoRenderer() override;
  LV_DELEGATING_UNKNOWN

  // IVMRFilterConfig
  HRESULT SetImageCompositor(IVMRImageCompositor* compositor) override;
  HRESULT SetNumberOfStreams(DWORD streams) override;
  HRESULT GetNumberOfStreams(DWORD* streams) override;
  HRESULT SetRenderingPrefs(DWORD prefs) override;
  HRESULT GetRenderingPrefs(DWORD* prefs) override;
  HRESULT SetRenderingMode(DWORD mode) override;
  HRESULT GetRenderingMode(DWORD* mode) override;

  // IDispatch
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* argError) override;
  // IBasicVideo
  HRESULT get_AvgTimePerFrame(REFTIME* time) override;
  HRESULT get_BitRate(LONG* rate) override;
  HRESULT get_BitErrorRate(LONG* rate) override;
  HRESULT get_VideoWidth(LONG* width) override;
  HRESULT get_VideoHeight(LONG* height) override;
  HRESULT put_SourceLeft(LONG value) override;
  HRESULT get_SourceLeft(LONG* value) override;
  HRESULT put_SourceWidth(LONG value) override;
  HRESULT get_SourceWidth(LONG* value) override;
  HRESULT put_SourceTop(LONG value) override;
  HRESULT get_SourceTop(LONG* value) override;
  HRESULT put_SourceHeight(LONG value) override;
  HRESULT get_SourceHeight(LONG* value) override;
  HRESULT put_DestinationLeft(LONG value) override;
  HRESULT get_DestinationLeft(LONG* value) override;
  HRESULT put_DestinationWidth(LONG value) override;
  HRESULT get_DestinationWidth(LONG* value) override;
  HRESULT put_DestinationTop(LONG value) override;
  HRESULT get_DestinationTop(LONG* value) override;
  HRESULT put_DestinationHeight(LONG value) override;
  HRESULT get_DestinationHeight(LONG* value) override;
  HRESULT SetSourcePosition(LONG left, LONG top, LONG width, LONG height) override;
  HRESULT GetSourcePosition(LONG* left, LONG* top, LONG* width, LONG* height) override;
  HRESULT SetDefaultSourcePosition() override;
  HRESULT SetDestinationPosition(LONG left, LONG top, LONG width, LONG height) override;
  HRESULT GetDestinationPosition(LONG* left, LONG* top, LONG* width, LONG* height) override;
  HRESULT SetDefaultDestinationPosition() override;
  HRESULT GetVideoSize(LONG* width, LONG* height) override;
  HRESULT GetVideoPaletteEntries(LONG start, LONG count, LONG* retrieved, LONG* palette) override;
  HRESULT GetCurrentImage(LONG* bufferSize, LONG* image) override;
  HRESULT IsUsingDefaultSource() override;
  HRESULT IsUsingDefaultDestination() override;

  // IVideoWindow
  HRESULT put_Caption(BSTR caption) override;
  HRESULT get_Caption(BSTR* caption) override;
  HRESULT put_WindowStyle(LONG style) override;
  HRESULT get_WindowStyle(LONG* style) override;
  HRESULT put_WindowStyleEx(LONG style) override;
  HRESULT get_WindowStyleEx(LONG* style) override;
  HRESULT put_AutoShow(LONG autoShow) override;
  HRESULT get_AutoShow(LONG* autoShow) override;
  HRESULT put_WindowState(LONG state) override;
  HRESULT get_WindowState(LONG* state) override;
  HRESULT put_BackgroundPalette(LONG palette) override;
  HRESULT get_BackgroundPalette(LONG* palette) override;
  HRESULT put_Visible(LONG visible) override;
  HRESULT get_Visible(LONG* visible) override;
  HRESULT put_Left(LONG left) override;
  HRESULT get_Left(LONG* left) override;
  HRESULT put_Width(LONG width) override;
  HRESULT get_Width(LONG* width) override;
  HRESULT put_Top(LONG top) override;
  HRESULT get_Top(LONG* top) override;
  HRESULT put_Height(LONG height) override;
  HRESULT get_Height(LONG* height) override;
  HRESULT put_Owner(OAHWND owner) override;
  HRESULT get_Owner(OAHWND* owner) override;
  HRESULT put_MessageDrain(OAHWND drain) override;
  HRESULT get_MessageDrain(OAHWND* drain) override;
  HRESULT get_BorderColor(LONG* colour) override;
  HRESULT put_BorderColor(LONG colour) override;
  HRESULT get_FullScreenMode(LONG* mode) override;
  HRESULT put_FullScreenMode(LONG mode) override;
  HRESULT SetWindowForeground(LONG focus) override;
  HRESULT NotifyOwnerMessage(OAHWND window, LONG message, LONG_PTR wParam, LONG_PTR lParam) override;
  HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override;
  HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) override;
  HRESULT GetMinIdealImageSize(LONG* width, LONG* height) override;
  HRESULT GetMaxIdealImageSize(LONG* width, LONG* height) override;
  HRESULT GetRestorePosition(LONG* left, LONG* top, LONG* width, LONG* height) override;
  HRESULT HideCursor(LONG hide) override;
  HRESULT IsCursorHidden(LONG* hidden) override;

  // IVMRMixerBitmap
  HRESULT SetAlphaBitmap(const VMRALPHABITMAP* bitmap) override;
  HRESULT UpdateAlphaBitmapParameters(VMRALPHABITMAP* bitmap) override;
  HRESULT GetAlphaBitmapParameters(VMRALPHABITMAP* bitmap) override;

  // IVideoFrameSource
  HRESULT SetFrameSink(IVideoFrameSink* sink) override;

 protected:
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

 private:
  // Position and size of a rectangle, as IBasicVideo speaks of it.
  struct Area {
    LONG left = 0, top = 0, width = 0, height = 0;
  };

  HRESULT CheckType(const AM_MEDIA_TYPE& type) override;
  HRESULT Render(Pin& pin, DWORD stream, IMediaSample* sample) override;
  HRESULT OnConnected(Pin& pin) override;
  // The format of the first connected input, under the filter lock; null when none.
  const VIDEOINFOHEADER* Format() const;
  const BITMAPINFOHEADER* Bitmap() const;
  HRESULT SetArea(Area& area, bool source, LONG left, LONG top, LONG width, LONG height);
  HRESULT GetArea(const Area& area, LONG* left, LONG* top, LONG* width, LONG* height);
  HRESULT ReadField(LONG* out, LONG Area::*field, const Area& area);
  HRESULT WriteField(Area& area, bool source, LONG Area::*field, LONG value);

  // What IVideoWindow set.
  struct WindowSettings {
    std::u16string caption = u"ActiveMovie Window";
    LONG style = 0x06CF0000;  // WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN
    LONG styleEx = 0;
    LONG autoShow = OATRUE;
    LONG state = SW_HIDE;
    LONG backgroundPalette = OAFALSE;
    LONG borderColour = 0;
    LONG cursorHidden = OAFALSE;
    Area position;
    OAHWND owner = 0;
    OAHWND drain = 0;
  };
  // The window's settings and the mixer bitmap handed to the window (when it has one).
  void ApplyToWindow(IRendererWindow& window);
  // The window made for the owner leaves the frames first, then goes.
  void CloseWindow();
  HRESULT PutPosition(LONG Area::*field, LONG value);
  HRESULT GetPosition(LONG Area::*field, LONG* value);
  // The alpha bitmap's parameters, with the picture copied before or, null, the one kept.
  HRESULT StoreMixerBitmap(const VMRALPHABITMAP& parameters, const DeviceBitmap* picture);

  const bool mixing_;
  WindowSettings window_;
  VMRALPHABITMAP mixerParameters_{};
  std::shared_ptr<const MixerBitmap> mixerBitmap_;  // null while disabled or never set
  std::vector<DWORD> mixerPicture_;                 // the rSrc part of the last picture
  LONG mixerPictureWidth_ = 0, mixerPictureHeight_ = 0;
  DWORD streams_ = 0;  // 0: SetNumberOfStreams not called
  DWORD prefs_ = 0;
  DWORD mode_ = VMRMode_Windowed;
  Area source_, destination_;
  bool defaultSource_ = true, defaultDestination_ = true;
  std::mutex sinkLock_;  // held while a frame is handed over
  ComPtr<IVideoFrameSink> sink_;
  ComPtr<IRendererWindow> rendererWindow_;  // swapped under sinkLock_ too
};
