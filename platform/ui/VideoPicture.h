#pragma once
// A renderer's frame as a picture the window can draw: the frame's source rectangle of its RGB or
// YUV picture, copied into an opaque 32-bit image.
#include <QImage>

#include "platform/dshow/RendererInterfaces.h"

// A null image for a format the window cannot draw or a sample too short for its format.
QImage FramePicture(const VideoFrame& frame);
