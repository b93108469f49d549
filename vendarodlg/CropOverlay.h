#pragma once
// The crop overlay of the input preview: black with the crop rectangle white (the mixer's colour
// key, so the picture shows through), small squares on its corners (#FEFEFE) and edge middles
// (#008080); all white (nothing blended) without crop.
#include <QImage>

struct CropMargins {
  int left;
  int top;
  int right;
  int bottom;
};

// Draws into a picture of the capture size.
void PaintCropOverlay(QImage& picture, bool crop, const CropMargins& margins);
