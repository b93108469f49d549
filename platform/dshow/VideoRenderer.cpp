/*
 * Checks video types, wraps each sample in a VideoFrame and hands it to the registered sink and
 * the renderer window; nothing is drawn in this code. A sample passes from the pin's Receive to
 * Render, which runs on the caller's thread. Video size, frame time and bit rate are read from the
 * format of the first connected pin. Rectangles, stream count and mode are guarded by the filter
 * lock, while frame delivery has its own sinkLock_. Rectangles left at their defaults are
 * recomputed at every connection; explicit ones are kept.
 */
#include "platform/dshow/VideoRenderer.h"

#include <string>

#include "platform/dshow/Formats.h"
#include "platform/dshow/Guids.h"
#include "platform/dshow/SystemClasses.h"

namespace {

// Stream 2 becomes "VMR Input2". The digits are ASCII, so widening them one by one is enough.
std::u16string StreamPinName(DWORD stream) {
  std::u16string name = u"VMR Input";
  for (char c : std::to_string(stream)) name += static_cast<char16_t>(c);
  return name;
}

}  // namespace

VideoRenderer::VideoRenderer(IUnknown* outer, bool mixing)
    : SystemRenderer(outer, mixing ? CLSID_VideoMixingRenderer : CLSID_VideoRenderer), mixing_(mixing) {
  // AddPin supplies the filter argument itself; the *this here is the pin's renderer argument. A
  // mixing renderer starts with stream 0 only and gets the others from SetNumberOfStreams.
  AddPin<Pin>(*this, mixing ? StreamPinName(0) : std::u16string(u"Input"), 0);
}

// Closes the window in the destructor body, while the members it may use still exist.
VideoRenderer::~VideoRenderer() { CloseWindow(); }

// The two mixer interfaces are offered only in mixing mode, so a plain renderer refuses them like
// any unknown interface.
HRESULT VideoRenderer::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (mixing_ && riid == IID_IVMRFilterConfig) return GetInterface(static_cast<IVMRFilterConfig*>(this), ppv);
  if (mixing_ && riid == IID_IVMRMixerBitmap) return GetInterface(static_cast<IVMRMixerBitmap*>(this), ppv);
  if (riid == IID_IVideoWindow) return GetInterface(static_cast<IVideoWindow*>(this), ppv);
  if (riid == IID_IBasicVideo) return GetInterface(static_cast<IBasicVideo*>(this), ppv);
  if (riid == IID_IVideoFrameSource) return GetInterface(static_cast<IVideoFrameSource*>(this), ppv);
  return SystemRenderer::NonDelegatingQueryInterface(riid, ppv);
}

// ---- frames ----

HRESULT VideoRenderer::CheckType(const AM_MEDIA_TYPE& type) {
  // S_FALSE means refused, and it passes SUCCEEDED, so callers compare with S_OK. The size checks
  // below matter beyond this method: Format() and Bitmap() later cast the connected pin's format
  // block without testing it again.
  if (type.majortype != MEDIATYPE_Video || !type.pbFormat) return S_FALSE;
  const BITMAPINFOHEADER* bitmap = nullptr;
  if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER))
    bitmap = &reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
  else if (type.formattype == FORMAT_VideoInfo2 && type.cbFormat >= sizeof(VIDEOINFOHEADER2))
    bitmap = &reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat)->bmiHeader;
  // A negative height marks a top-down image and is accepted; only zero is refused.
  return bitmap && bitmap->biWidth > 0 && bitmap->biHeight != 0 ? S_OK : S_FALSE;
}

// Runs after the pin has stored its type, so the new video size can be read. Rectangles the
// application set itself stay as they are.
HRESULT VideoRenderer::OnConnected(Pin&) {
  if (defaultSource_) SetDefaultSourcePosition();
  if (defaultDestination_) SetDefaultDestinationPosition();
  return S_OK;
}

HRESULT VideoRenderer::Render(Pin& pin, DWORD stream, IMediaSample* sample) {
  VideoFrame frame{};
  frame.stream = stream;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    // Converts position and size into edges: left 10 and width 100 give a right edge of 110. The
    // lock covers just this read and is released before sinkLock_ is taken.
    frame.source = {source_.left, source_.top, source_.left + source_.width, source_.top + source_.height};
  }
  // The frame points into the pin's type and the sample's buffer and copies neither, so a receiver
  // that needs them after OnVideoFrame returns must make its own copy.
  frame.type = &pin.MediaType();
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  frame.data = data;
  frame.length = sample->GetActualDataLength();
  // A sample without timestamps is still delivered, with timeValid false.
  frame.timeValid = SUCCEEDED(sample->GetTime(&frame.start, &frame.stop));
  // Held during delivery, so SetFrameSink waits for a frame in progress, and the old sink gets no
  // more frames once it returns. The mutex is not recursive: a sink must not call SetFrameSink
  // from inside OnVideoFrame.
  std::lock_guard<std::mutex> lock(sinkLock_);
  if (sink_) sink_->OnVideoFrame(frame);
  if (rendererWindow_) rendererWindow_->OnVideoFrame(frame);
  return S_OK;
}

HRESULT VideoRenderer::SetFrameSink(IVideoFrameSink* sink) {
  std::lock_guard<std::mutex> lock(sinkLock_);
  sink_ = sink;
  return S_OK;
}

// ---- IVMRFilterConfig ----

HRESULT VideoRenderer::SetImageCompositor(IVMRImageCompositor*) { return E_NOTIMPL; }

HRESULT VideoRenderer::SetNumberOfStreams(DWORD streams) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  // The count can be set once; a second call fails even with the same number.
  if (streams_ != 0) return VFW_E_WRONG_STATE;
  if (streams < 1 || streams > MAX_MIXER_STREAMS) return E_INVALIDARG;
  // Starts at 1 because the constructor already made stream 0. A count of 3 adds "VMR Input1" and
  // "VMR Input2".
  for (DWORD stream = 1; stream < streams; ++stream) AddPin<Pin>(*this, StreamPinName(stream), stream);
  streams_ = streams;
  return S_OK;
}

// Until a count has been set, the caller gets 0 together with VFW_E_WRONG_STATE, although pin 0
// exists.
HRESULT VideoRenderer::GetNumberOfStreams(DWORD* streams) {
  if (!streams) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(Lock());
  *streams = streams_;
  return streams_ ? S_OK : VFW_E_WRONG_STATE;
}

HRESULT VideoRenderer::SetRenderingPrefs(DWORD prefs) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  prefs_ = prefs;
  return S_OK;
}

HRESULT VideoRenderer::GetRenderingPrefs(DWORD* prefs) {
  if (!prefs) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(Lock());
  *prefs = prefs_;
  return S_OK;
}

HRESULT VideoRenderer::SetRenderingMode(DWORD mode) {
  if (mode != VMRMode_Windowed && mode != VMRMode_Windowless && mode != VMRMode_Renderless) return E_INVALIDARG;
  std::lock_guard<std::recursive_mutex> lock(Lock());
  // The mode is fixed as soon as any input is connected.
  for (SystemPin* pin : ListedPins())
    if (pin->IsConnected()) return VFW_E_WRONG_STATE;
  mode_ = mode;
  return S_OK;
}

HRESULT VideoRenderer::GetRenderingMode(DWORD* mode) {
  if (!mode) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(Lock());
  *mode = mode_;
  return S_OK;
}

// ---- IDispatch: nothing is scripted here ----

HRESULT VideoRenderer::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}
HRESULT VideoRenderer::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }
HRESULT VideoRenderer::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }
HRESULT VideoRenderer::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return E_NOTIMPL;
}

// ---- IBasicVideo ----

const VIDEOINFOHEADER* VideoRenderer::Format() const {
  // The cast serves both accepted formats: VIDEOINFOHEADER and VIDEOINFOHEADER2 begin with the
  // same fields up to AvgTimePerFrame. Fields after that differ, so use Bitmap() for the bitmap
  // header. Callers hold the filter lock.
  for (SystemPin* pin : ListedPins())
    if (pin->IsConnected()) return reinterpret_cast<const VIDEOINFOHEADER*>(pin->MediaType().pbFormat);
  return nullptr;
}

const BITMAPINFOHEADER* VideoRenderer::Bitmap() const {
  // The bitmap header sits at a different offset in each format, so the format type has to be
  // checked here. With several inputs connected, the first in list order decides.
  for (SystemPin* pin : ListedPins()) {
    if (!pin->IsConnected()) continue;
    const AM_MEDIA_TYPE& type = pin->MediaType();
    if (type.formattype == FORMAT_VideoInfo2) return &reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat)->bmiHeader;
    return &reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
  }
  return nullptr;
}

// Converts 100 ns units to seconds: 333333 becomes 0.0333333, about 30 frames per second.
HRESULT VideoRenderer::get_AvgTimePerFrame(REFTIME* time) {
  if (!time) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(Lock());
  if (!Format()) return VFW_E_NOT_CONNECTED;
  *time = static_cast<REFTIME>(Format()->AvgTimePerFrame) / 10000000.0;
  return S_OK;
}

HRESULT VideoRenderer::get_BitRate(LONG* rate) {
  if (!rate) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(Lock());
  if (!Format()) return VFW_E_NOT_CONNECTED;
  *rate = static_cast<LONG>(Format()->dwBitRate);
  return S_OK;
}

HRESULT VideoRenderer::get_BitErrorRate(LONG* rate) {
  if (!rate) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(Lock());
  if (!Format()) return VFW_E_NOT_CONNECTED;
  *rate = static_cast<LONG>(Format()->dwBitErrorRate);
  return S_OK;
}

// The height is returned as a positive number, so a top-down image stored as -480 reports 480. On
// failure the outputs are left untouched, which the default rectangle methods rely on.
HRESULT VideoRenderer::GetVideoSize(LONG* width, LONG* height) {
  if (!width || !height) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(Lock());
  const BITMAPINFOHEADER* bitmap = Bitmap();
  if (!bitmap) return VFW_E_NOT_CONNECTED;
  *width = bitmap->biWidth;
  *height = bitmap->biHeight < 0 ? -bitmap->biHeight : bitmap->biHeight;
  return S_OK;
}

// GetVideoSize needs both pointers, so the unwanted value goes to a local.
HRESULT VideoRenderer::get_VideoWidth(LONG* width) {
  LONG height;
  return width ? GetVideoSize(width, &height) : E_POINTER;
}

HRESULT VideoRenderer::get_VideoHeight(LONG* height) {
  LONG width;
  return height ? GetVideoSize(&width, height) : E_POINTER;
}

HRESULT VideoRenderer::SetArea(Area& area, bool source, LONG left, LONG top, LONG width, LONG height) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  if (width <= 0 || height <= 0) return E_INVALIDARG;
  if (source) {
    LONG videoWidth, videoHeight;
    if (FAILED(GetVideoSize(&videoWidth, &videoHeight))) return VFW_E_NOT_CONNECTED;
    // A source rectangle must lie inside the video. At 640 wide, left 600 with width 40 is
    // accepted and width 41 is not. A destination needs only a positive size and may have a
    // negative position.
    if (left < 0 || top < 0 || left + width > videoWidth || top + height > videoHeight) return E_INVALIDARG;
  }
  area = {left, top, width, height};
  (source ? defaultSource_ : defaultDestination_) = false;
  return S_OK;
}

// The area comes in by reference and is read only under the lock, so the four values belong
// together.
HRESULT VideoRenderer::GetArea(const Area& area, LONG* left, LONG* top, LONG* width, LONG* height) {
  if (!left || !top || !width || !height) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(Lock());
  *left = area.left;
  *top = area.top;
  *width = area.width;
  *height = area.height;
  return S_OK;
}

// Shared by the single-value getters; the member pointer picks which part of the rectangle to
// read.
HRESULT VideoRenderer::ReadField(LONG* out, LONG Area::*field, const Area& area) {
  if (!out) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(Lock());
  *out = area.*field;
  return S_OK;
}

// Changes one value in a copy and has SetArea check the whole rectangle, so a refused value leaves
// the area as it was. The order of calls therefore matters: on a full 640-wide source, setting
// left to 100 fails because 100 + 640 exceeds 640, so width must shrink first. The lock spans both
// read and write.
HRESULT VideoRenderer::WriteField(Area& area, bool source, LONG Area::*field, LONG value) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  Area changed = area;
  changed.*field = value;
  return SetArea(area, source, changed.left, changed.top, changed.width, changed.height);
}

HRESULT VideoRenderer::SetSourcePosition(LONG left, LONG top, LONG width, LONG height) {
  return SetArea(source_, true, left, top, width, height);
}
HRESULT VideoRenderer::GetSourcePosition(LONG* left, LONG* top, LONG* width, LONG* height) {
  return GetArea(source_, left, top, width, height);
}
HRESULT VideoRenderer::SetDefaultSourcePosition() {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  LONG width = 0, height = 0;
  // The result is ignored on purpose: without a connection the zeros remain and give an empty
  // rectangle. As the default flag is set, OnConnected fills in the real size later.
  GetVideoSize(&width, &height);
  source_ = {0, 0, width, height};
  defaultSource_ = true;
  return S_OK;
}
HRESULT VideoRenderer::SetDestinationPosition(LONG left, LONG top, LONG width, LONG height) {
  return SetArea(destination_, false, left, top, width, height);
}
HRESULT VideoRenderer::GetDestinationPosition(LONG* left, LONG* top, LONG* width, LONG* height) {
  return GetArea(destination_, left, top, width, height);
}
// The default destination is the video's own size at the origin, not the size of any window.
HRESULT VideoRenderer::SetDefaultDestinationPosition() {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  LONG width = 0, height = 0;
  GetVideoSize(&width, &height);
  destination_ = {0, 0, width, height};
  defaultDestination_ = true;
  return S_OK;
}

HRESULT VideoRenderer::put_SourceLeft(LONG v) { return WriteField(source_, true, &Area::left, v); }
HRESULT VideoRenderer::get_SourceLeft(LONG* v) { return ReadField(v, &Area::left, source_); }
HRESULT VideoRenderer::put_SourceWidth(LONG v) { return WriteField(source_, true, &Area::width, v); }
HRESULT VideoRenderer::get_SourceWidth(LONG* v) { return ReadField(v, &Area::width, source_); }
HRESULT VideoRenderer::put_SourceTop(LONG v) { return WriteField(source_, true, &Area::top, v); }
HRESULT VideoRenderer::get_SourceTop(LONG* v) { return ReadField(v, &Area::top, source_); }
HRESULT VideoRenderer::put_SourceHeight(LONG v) { return WriteField(source_, true, &Area::height, v); }
HRESULT VideoRenderer::get_SourceHeight(LONG* v) { return ReadField(v, &Area::height, source_); }
HRESULT VideoRenderer::put_DestinationLeft(LONG v) { return WriteField(destination_, false, &Area::left, v); }
HRESULT VideoRenderer::get_DestinationLeft(LONG* v) { return ReadField(v, &Area::left, destination_); }
HRESULT VideoRenderer::put_DestinationWidth(LONG v) { return WriteField(destination_, false, &Area::width, v); }
HRESULT VideoRenderer::get_DestinationWidth(LONG* v) { return ReadField(v, &Area::width, destination_); }
HRESULT VideoRenderer::put_DestinationTop(LONG v) { return WriteField(destination_, false, &Area::top, v); }
HRESULT VideoRenderer::get_DestinationTop(LONG* v) { return ReadField(v, &Area::top, destination_); }
HRESULT VideoRenderer::put_DestinationHeight(LONG v) { return WriteField(destination_, false, &Area::height, v); }
HRESULT VideoRenderer::get_DestinationHeight(LONG* v) { return ReadField(v, &Area::height, destination_); }

// No palettised formats and no image store here.
HRESULT VideoRenderer::GetVideoPaletteEntries(LONG, LONG, LONG*, LONG*) { return E_NOTIMPL; }
HRESULT VideoRenderer::GetCurrentImage(LONG*, LONG*) { return E_NOTIMPL; }

// The answer is in the success code, S_OK for yes and S_FALSE for no, so SUCCEEDED cannot tell
// them apart.
HRESULT VideoRenderer::IsUsingDefaultSource() {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  return defaultSource_ ? S_OK : S_FALSE;
}
HRESULT VideoRenderer::IsUsingDefaultDestination() {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  return defaultDestination_ ? S_OK : S_FALSE;
}
