#pragma once
// The video renderer's window as the window layer makes it. The renderer knows no toolkit (the
// console program links it too): once IVideoWindow's owner is set it asks the installed factory
// for a window inside the owner, hands that window every frame as a frame sink and passes on
// what the IVideoWindow and IVMRMixerBitmap calls set. Without a factory, a program without
// windows, no owner can be set.
#include <memory>
#include <vector>

#include "platform/dshow/RendererInterfaces.h"

// The mixer's alpha bitmap as the renderer copied it: the rSrc part of the device context's
// picture, blended with alpha over the destination part of the video, where it is not the key.
struct MixerBitmap {
  LONG width = 0;
  LONG height = 0;
  std::vector<DWORD> pixels;  // 0x00RRGGBB, rows from the top
  NORMALIZEDRECT destination{0, 0, 1, 1};
  float alpha = 1;
  bool keyed = false;
  DWORD key = 0;  // 0x00RRGGBB
};

// Any thread may call; the window draws on the UI thread.
struct IRendererWindow : public IVideoFrameSink {
  // In the owner's client coordinates.
  virtual HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) = 0;
  virtual HRESULT SetVisible(bool visible) = 0;
  // The window's mouse input goes to the drain, in the window's own client coordinates; null
  // drops it.
  virtual HRESULT SetMessageDrain(HWND drain) = 0;
  // Null blends nothing.
  virtual HRESULT SetMixerBitmap(std::shared_ptr<const MixerBitmap> bitmap) = 0;
  // The window goes; only Release follows.
  virtual void Close() = 0;

 protected:
  ~IRendererWindow() = default;
};

LV_DECLARE_UUID(IRendererWindow, "{918A63B2-2AD2-4F73-8D2A-6B4563522CAA}");
inline constexpr IID IID_IRendererWindow = uuidof<IRendererWindow>();

// Makes the window inside the owner, with one reference.
using RendererWindowFactory = HRESULT (*)(HWND owner, IRendererWindow** window);
// Installed once by the window layer; null removes it.
void SetRendererWindowFactory(RendererWindowFactory factory);
RendererWindowFactory GetRendererWindowFactory();
