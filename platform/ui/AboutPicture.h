#pragma once
// Bitmap 245, the picture of the splash screen and the About box: 584 x 282 pixels, 32-bit with
// a straight (not premultiplied) alpha channel. It is opaque inside (7, 2)-(576, 269) apart from
// its rounded corners and a half-transparent lens; around that a soft shadow fades to nothing.
// Light where the version (27, 106) and copyright (64, 218) texts go.
#include <QImage>

QImage AboutPicture();
