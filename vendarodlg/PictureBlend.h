#pragma once
// The blend of the splash screen's and About box's picture over the screen behind it, pixel by
// pixel in the display's own layout, so that the picture's soft edges look transparent without
// a compositor.
#include <QImage>

#include "platform/win32/Types.h"

// 32 bits per pixel, blue, green, red, alpha: alpha 255 keeps the picture pixel, 0 takes the
// screen pixel's colour bytes, anything else mixes each colour byte as
// picture x a / 255 + screen x (255 - a) / 255, each quotient truncated. The alpha byte stays.
void BlendPixel32(BYTE* picture, const BYTE* screen);
// 16 bits per pixel: the picture has no alpha left, and the pixel stays as it is.
void BlendPixel16(BYTE* picture, const BYTE* screen);

// The picture as a device bitmap of that depth: 32-bit with alpha at 32, RGB 5-6-5 at 16, as it
// is at other depths.
QImage DevicePicture(const QImage& picture, int bitsPerPixel);
// The device picture blended row by row over the screen area behind it (black where the screen
// has no pixels); unchanged at depths other than 32 and 16.
QImage BlendOverScreen(const QImage& picture, const QImage& screen, int bitsPerPixel);
