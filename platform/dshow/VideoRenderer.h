#pragma once
// The video renderer, standing for both the Video Renderer and the Video Mixing Renderer: it
// takes uncompressed video (VIDEOINFOHEADER or VIDEOINFOHEADER2) and hands every frame, with
// its source rectangle, to the frame sink registered through IVideoFrameSource, on the
// streaming thread. The mixing kind also answers IVMRFilterConfig, whose SetNumberOfStreams
// gives it that many inputs ("VMR Input0", ...). IBasicVideo reports the connected format and
// keeps the source and destination rectangles.
#include "platform/dshow/Formats.h"
#include "platform/dshow/RendererInterfaces.h"
#include "platform/dshow/SystemRenderer.h"

class VideoRenderer final : public SystemRenderer,
                            public IVMRFilterConfig,
                            public IBasicVideo,
                            public IVideoFrameSource {
 public:
  VideoRenderer(IUnknown* outer, bool mixing);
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

  const bool mixing_;
  DWORD streams_ = 0;  // 0: SetNumberOfStreams not called
  DWORD prefs_ = 0;
  DWORD mode_ = VMRMode_Windowed;
  Area source_, destination_;
  bool defaultSource_ = true, defaultDestination_ = true;
  std::mutex sinkLock_;  // held while a frame is handed over
  ComPtr<IVideoFrameSink> sink_;
};
