#pragma once
// The window program's bitmaps by resource number: pictures of our own, drawn here once at the
// sizes the controls draw them (201 is a 1-bit mask, the others 32-bit colour).
//   201 Button mask, 202-205 Button faces (normal, pressed, focused, disabled), 81 x 23;
//   206-209 the Encoding Options panel's small settings buttons (normal, pressed, focus, disabled), 20 x 20;
//   210-213 and 214-217 the metadata page's "+" and "-" (normal, pressed, focus, disabled), 18 x 18;
//   218-221 check box (unchecked, checked, disabled unchecked, disabled checked), 12 x 11;
//   268, 271 radio button unchecked, checked; 270, 269 disabled unchecked, checked, 13 x 13;
//   222-225 and 226-229 BitmapButton faces (normal, pressed, focus, disabled), 133 x 28;
//   234, 267 volume slider thumb, enabled and disabled, 9 x 15;
//   235, 237 message box pictures, information and the other messages, 34 x 28;
//   238, 250 the preview's mute box, sound on and muted, 16 x 16;
//   245 the splash screen's and About box's picture, 584 x 282 with alpha (AboutPicture.h);
//   254 the About box's "Credits" button face, 72 x 22.
#include <QImage>

// A null image for a number that is not one of these.
const QImage& LoadBitmapResource(int number);
