#pragma once
// A device context as the parts of the layer hand it to each other: the window layer's memory
// device contexts, whose selected bitmap can be read back (the video mixer copies its alpha
// bitmap from one).
#include "platform/win32/Types.h"

// 0x00BBGGRR.
using COLORREF = DWORD;
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) { return DWORD(r) | DWORD(g) << 8 | DWORD(b) << 16; }

// The bitmap selected into a device context: rows from the top, a pixel 0xAARRGGBB (alpha unused).
struct DeviceBitmap {
  LONG width = 0;
  LONG height = 0;
  const DWORD* pixels = nullptr;  // valid while the context and its bitmap live
};

struct HDC__ {
  // Width 0 while no bitmap is selected.
  virtual DeviceBitmap SelectedBitmap() const = 0;

 protected:
  ~HDC__() = default;
};
using HDC = HDC__*;
