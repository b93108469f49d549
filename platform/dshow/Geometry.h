#pragma once
// The two Win32 geometry records that the DirectShow format blocks embed.
#include "platform/win32/Types.h"

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

struct SIZE {
  LONG cx;
  LONG cy;
};
