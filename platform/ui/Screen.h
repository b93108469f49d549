#pragma once
// The screen: its bits per pixel (GetDeviceCaps BITSPIXEL: 32 for true colour, 16 for 15- and
// 16-bit colour) and a grab of an area of it.
#include <QImage>

#include "platform/win32/Types.h"

int GetScreenBitsPerPixel();
// The pixels of the primary screen in the rectangle (right and bottom outside); a null image
// without a screen.
QImage GrabScreenArea(const RECT& area);
