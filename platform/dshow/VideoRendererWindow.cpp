// The video renderer's window side: IVideoWindow and the mixer's alpha bitmap.
#include <cmath>

#include "platform/dshow/VideoRenderer.h"

namespace {
using Guard = std::lock_guard<std::recursive_mutex>;

bool Shown(LONG state) { return state != SW_HIDE; }

HRESULT Read(LONG* out, LONG value) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

bool InUnitRange(float value) { return value >= 0.0f && value <= 1.0f; }
}  // namespace

// Brings a new window up to the settings gathered while there was none, since the setters reach
// only a window that already exists. Visibility comes last, so that the window is not shown before
// its place and its bitmap are set.
void VideoRenderer::ApplyToWindow(IRendererWindow& window) {
  const Area& at = window_.position;
  window.SetWindowPosition(at.left, at.top, at.width, at.height);
  window.SetMessageDrain(reinterpret_cast<HWND>(window_.drain));
  window.SetMixerBitmap(mixerBitmap_);
  window.SetVisible(Shown(window_.state));
}

void VideoRenderer::CloseWindow() {
  ComPtr<IRendererWindow> closing;
  {
    // Waits for the frame in hand: the window gets none after this.
    std::lock_guard<std::mutex> lock(sinkLock_);
    closing = std::move(rendererWindow_);
  }
  // Close runs after sinkLock_ is released, so the streaming thread is not held up by it. With no
  // window there is nothing to close, and calling this again does no harm.
  if (closing) closing->Close();
}

// Makes a window inside the given owner, or drops the present one when owner is 0. The filter lock
// is taken before sinkLock_, here and through CloseWindow; taking them the other way round
// elsewhere could deadlock.
HRESULT VideoRenderer::put_Owner(OAHWND owner) {
  Guard lock(Lock());
  // The owner it has already: the window stays, with the picture it shows until the next frame.
  if (owner != 0 && owner == window_.owner && rendererWindow_) return S_OK;
  CloseWindow();
  // Cleared before the factory runs, so a failure below leaves the renderer with neither owner nor
  // window. The other settings stay in window_ and are applied to the next window.
  window_.owner = 0;
  if (owner == 0) return S_OK;
  const RendererWindowFactory factory = GetRendererWindowFactory();
  if (!factory) return E_FAIL;
  ComPtr<IRendererWindow> made;
  const HRESULT hr = factory(reinterpret_cast<HWND>(owner), &made.p());
  if (FAILED(hr)) return hr;
  window_.owner = owner;
  // The window is set up before rendererWindow_ refers to it, so the streaming thread cannot find
  // it half configured.
  ApplyToWindow(*made);
  std::lock_guard<std::mutex> frames(sinkLock_);
  rendererWindow_ = std::move(made);
  return S_OK;
}

HRESULT VideoRenderer::get_Owner(OAHWND* owner) {
  if (!owner) return E_POINTER;
  Guard lock(Lock());
  *owner = window_.owner;
  return S_OK;
}

HRESULT VideoRenderer::put_MessageDrain(OAHWND drain) {
  Guard lock(Lock());
  window_.drain = drain;
  if (rendererWindow_) rendererWindow_->SetMessageDrain(reinterpret_cast<HWND>(drain));
  return S_OK;
}

HRESULT VideoRenderer::get_MessageDrain(OAHWND* drain) {
  if (!drain) return E_POINTER;
  Guard lock(Lock());
  *drain = window_.drain;
  return S_OK;
}

HRESULT VideoRenderer::put_Caption(BSTR caption) {
  Guard lock(Lock());
  // The length comes from the BSTR itself, so embedded null characters survive. A null BSTR is a
  // valid empty string and clears the caption.
  window_.caption = caption ? std::u16string(caption, SysStringLen(caption)) : std::u16string();
  return S_OK;
}

// Hands out a fresh BSTR, which the caller must free with SysFreeString.
HRESULT VideoRenderer::get_Caption(BSTR* caption) {
  if (!caption) return E_POINTER;
  Guard lock(Lock());
  *caption = SysAllocStringLen(window_.caption.data(), static_cast<UINT>(window_.caption.size()));
  return *caption ? S_OK : E_OUTOFMEMORY;
}

// Kept for get_WindowStyle; neither this method nor ApplyToWindow passes it on to the window.
HRESULT VideoRenderer::put_WindowStyle(LONG style) {
  Guard lock(Lock());
  window_.style = style;
  return S_OK;
}
HRESULT VideoRenderer::get_WindowStyle(LONG* style) {
  Guard lock(Lock());
  return Read(style, window_.style);
}
HRESULT VideoRenderer::put_WindowStyleEx(LONG style) {
  Guard lock(Lock());
  window_.styleEx = style;
  return S_OK;
}
HRESULT VideoRenderer::get_WindowStyleEx(LONG* style) {
  Guard lock(Lock());
  return Read(style, window_.styleEx);
}
HRESULT VideoRenderer::put_AutoShow(LONG autoShow) {
  Guard lock(Lock());
  window_.autoShow = autoShow;
  return S_OK;
}
HRESULT VideoRenderer::get_AutoShow(LONG* autoShow) {
  Guard lock(Lock());
  return Read(autoShow, window_.autoShow);
}

// Keeps the exact state but tells the window only shown or hidden: SW_SHOWMAXIMIZED and SW_SHOW
// look the same to it, while get_WindowState still tells them apart.
HRESULT VideoRenderer::put_WindowState(LONG state) {
  Guard lock(Lock());
  window_.state = state;
  if (rendererWindow_) rendererWindow_->SetVisible(Shown(state));
  return S_OK;
}
HRESULT VideoRenderer::get_WindowState(LONG* state) {
  Guard lock(Lock());
  return Read(state, window_.state);
}

// Takes just the two automation booleans, so 1 is refused because OATRUE is -1. The result goes
// through put_WindowState, which replaces the kept state: showing after SW_SHOWMAXIMIZED leaves
// SW_SHOW.
HRESULT VideoRenderer::put_Visible(LONG visible) {
  if (visible != OATRUE && visible != OAFALSE) return E_INVALIDARG;
  return put_WindowState(visible == OATRUE ? SW_SHOW : SW_HIDE);
}
HRESULT VideoRenderer::get_Visible(LONG* visible) {
  Guard lock(Lock());
  return Read(visible, Shown(window_.state) ? OATRUE : OAFALSE);
}

HRESULT VideoRenderer::put_BackgroundPalette(LONG palette) {
  Guard lock(Lock());
  window_.backgroundPalette = palette;
  return S_OK;
}
HRESULT VideoRenderer::get_BackgroundPalette(LONG* palette) {
  Guard lock(Lock());
  return Read(palette, window_.backgroundPalette);
}
HRESULT VideoRenderer::get_BorderColor(LONG* colour) {
  Guard lock(Lock());
  return Read(colour, window_.borderColour);
}
HRESULT VideoRenderer::put_BorderColor(LONG colour) {
  Guard lock(Lock());
  window_.borderColour = colour;
  return S_OK;
}

// A window inside its owner has no full-screen mode here.
HRESULT VideoRenderer::get_FullScreenMode(LONG* mode) { return Read(mode, OAFALSE); }
// Leaving full-screen mode succeeds because the window is never in it; asking for any other value
// is refused.
HRESULT VideoRenderer::put_FullScreenMode(LONG mode) { return mode == OAFALSE ? S_OK : E_NOTIMPL; }
HRESULT VideoRenderer::SetWindowForeground(LONG) { return S_OK; }
// The window's input reaches its drain directly; nothing comes back through the owner.
HRESULT VideoRenderer::NotifyOwnerMessage(OAHWND, LONG, LONG_PTR, LONG_PTR) { return S_OK; }

// A negative left or top is allowed, as is an empty size; a negative width or height is refused
// before anything changes. Without a window the position waits in window_ for ApplyToWindow.
HRESULT VideoRenderer::SetWindowPosition(LONG left, LONG top, LONG width, LONG height) {
  if (width < 0 || height < 0) return E_INVALIDARG;
  Guard lock(Lock());
  window_.position = {left, top, width, height};
  if (rendererWindow_) rendererWindow_->SetWindowPosition(left, top, width, height);
  return S_OK;
}

HRESULT VideoRenderer::GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) {
  return GetArea(window_.position, left, top, width, height);
}

// Only one position is kept, so the restore position is the current one.
HRESULT VideoRenderer::GetRestorePosition(LONG* left, LONG* top, LONG* width, LONG* height) {
  return GetWindowPosition(left, top, width, height);
}

// Changes one field of a copy and sends the whole rectangle through SetWindowPosition, which
// checks it: from {10, 20, 320, 240}, put_Width(640) gives {10, 20, 640, 240}, and put_Width(-1)
// fails with the position as it was. The lock is held from read to write so that two setters
// cannot undo each other; SetWindowPosition takes it again, which works because it is recursive.
HRESULT VideoRenderer::PutPosition(LONG Area::*field, LONG value) {
  Guard lock(Lock());
  Area changed = window_.position;
  changed.*field = value;
  return SetWindowPosition(changed.left, changed.top, changed.width, changed.height);
}

HRESULT VideoRenderer::GetPosition(LONG Area::*field, LONG* value) { return ReadField(value, field, window_.position); }

HRESULT VideoRenderer::put_Left(LONG v) { return PutPosition(&Area::left, v); }
HRESULT VideoRenderer::get_Left(LONG* v) { return GetPosition(&Area::left, v); }
HRESULT VideoRenderer::put_Width(LONG v) { return PutPosition(&Area::width, v); }
HRESULT VideoRenderer::get_Width(LONG* v) { return GetPosition(&Area::width, v); }
HRESULT VideoRenderer::put_Top(LONG v) { return PutPosition(&Area::top, v); }
HRESULT VideoRenderer::get_Top(LONG* v) { return GetPosition(&Area::top, v); }
HRESULT VideoRenderer::put_Height(LONG v) { return PutPosition(&Area::height, v); }
HRESULT VideoRenderer::get_Height(LONG* v) { return GetPosition(&Area::height, v); }

// The window scales any picture to its size: the ideal sizes are the video's.
HRESULT VideoRenderer::GetMinIdealImageSize(LONG* width, LONG* height) { return GetVideoSize(width, height); }
HRESULT VideoRenderer::GetMaxIdealImageSize(LONG* width, LONG* height) { return GetVideoSize(width, height); }

HRESULT VideoRenderer::HideCursor(LONG hide) {
  Guard lock(Lock());
  // Normalised to the two automation booleans; a value other than OATRUE, even 1, is stored as
  // OAFALSE.
  window_.cursorHidden = hide == OATRUE ? OATRUE : OAFALSE;
  return S_OK;
}
HRESULT VideoRenderer::IsCursorHidden(LONG* hidden) {
  Guard lock(Lock());
  return Read(hidden, window_.cursorHidden);
}

// ---- IVMRMixerBitmap ----

HRESULT VideoRenderer::StoreMixerBitmap(const VMRALPHABITMAP& parameters, const DeviceBitmap* picture) {
  // All checks come before the first change, so refused parameters leave the earlier bitmap in
  // use. The destination is in fractions of the unit square, not pixels, and a NaN fails the range
  // test too.
  if (!InUnitRange(parameters.fAlpha) || !InUnitRange(parameters.rDest.left) || !InUnitRange(parameters.rDest.top) ||
      !InUnitRange(parameters.rDest.right) || !InUnitRange(parameters.rDest.bottom))
    return E_INVALIDARG;
  if (picture) {
    // A device context's bitmap is always cut to rSrc.
    const RECT part = parameters.rSrc;
    // The right and bottom edges are exclusive, so they may equal the picture's size. An empty or
    // reversed rectangle is refused, which keeps the sizes below positive.
    if (part.left < 0 || part.top < 0 || part.right > picture->width || part.bottom > picture->height ||
        part.right <= part.left || part.bottom <= part.top)
      return E_INVALIDARG;
    mixerPictureWidth_ = part.right - part.left;
    mixerPictureHeight_ = part.bottom - part.top;
    mixerPicture_.resize(std::size_t(mixerPictureWidth_) * std::size_t(mixerPictureHeight_));
    for (LONG y = 0; y < mixerPictureHeight_; ++y) {
      // Rows lie one after another, picture->width pixels apart without padding. With rSrc {2, 1,
      // 5, 3} in a picture 10 wide, the cut is 3 by 2 and its first row starts at pixel 1 * 10 + 2
      // = 12. The top byte of the pixels is dropped, leaving plain colour to compare with the key.
      const DWORD* row = picture->pixels + std::size_t(part.top + y) * std::size_t(picture->width) + part.left;
      for (LONG x = 0; x < mixerPictureWidth_; ++x)
        mixerPicture_[std::size_t(y) * std::size_t(mixerPictureWidth_) + std::size_t(x)] = row[x] & 0xFFFFFF;
    }
  }
  mixerParameters_ = parameters;
  mixerParameters_.hdc = nullptr;  // the picture is kept, not the context
  // A new object is built for a change instead of altering the old one, so whoever still holds the
  // old one sees consistent contents. It stays null when disabled, but mixerPicture_ is kept, and
  // a later parameter update can bring the picture back.
  std::shared_ptr<MixerBitmap> bitmap;
  if (!(parameters.dwFlags & VMRBITMAP_DISABLE) && !mixerPicture_.empty()) {
    bitmap = std::make_shared<MixerBitmap>();
    bitmap->width = mixerPictureWidth_;
    bitmap->height = mixerPictureHeight_;
    bitmap->pixels = mixerPicture_;
    bitmap->destination = parameters.rDest;
    bitmap->alpha = parameters.fAlpha;
    bitmap->keyed = (parameters.dwFlags & VMRBITMAP_SRCCOLORKEY) != 0;
    const COLORREF key = parameters.clrSrcKey;
    // COLORREF has red in the low byte while the pixels have blue there, so red and blue swap:
    // 0x00112233 becomes 0x332211.
    bitmap->key = (key & 0xFF) << 16 | (key & 0xFF00) | (key >> 16 & 0xFF);
  }
  mixerBitmap_ = std::move(bitmap);
  if (rendererWindow_) rendererWindow_->SetMixerBitmap(mixerBitmap_);
  return S_OK;
}

// Disabling needs no picture and is handled first, so the source flags are not looked at then.
// Otherwise the picture is copied out of the device context during the call, and the context is
// not kept.
HRESULT VideoRenderer::SetAlphaBitmap(const VMRALPHABITMAP* bitmap) {
  if (!bitmap) return E_POINTER;
  Guard lock(Lock());
  if (bitmap->dwFlags & VMRBITMAP_DISABLE) return StoreMixerBitmap(*bitmap, nullptr);
  // There is no DirectDraw here: only a device context carries the picture.
  if (!(bitmap->dwFlags & VMRBITMAP_HDC)) return bitmap->pDDS ? E_NOTIMPL : E_INVALIDARG;
  if (!bitmap->hdc) return E_INVALIDARG;
  const DeviceBitmap picture = bitmap->hdc->SelectedBitmap();
  if (picture.width <= 0 || picture.height <= 0 || !picture.pixels) return E_INVALIDARG;
  return StoreMixerBitmap(*bitmap, &picture);
}

// Reuses the picture cut out by the last SetAlphaBitmap; rSrc does not cut it again. Without such
// a picture only a disabling update is accepted.
HRESULT VideoRenderer::UpdateAlphaBitmapParameters(VMRALPHABITMAP* bitmap) {
  if (!bitmap) return E_POINTER;
  Guard lock(Lock());
  if (mixerPicture_.empty() && !(bitmap->dwFlags & VMRBITMAP_DISABLE)) return E_INVALIDARG;
  return StoreMixerBitmap(*bitmap, nullptr);
}

HRESULT VideoRenderer::GetAlphaBitmapParameters(VMRALPHABITMAP* bitmap) {
  if (!bitmap) return E_POINTER;
  Guard lock(Lock());
  *bitmap = mixerParameters_;
  return S_OK;
}
