/*
 * Composes a picture over a grab of the screen, working on raw bytes in the display's pixel
 * layout. DevicePicture must come first and with the same depth, because BlendOverScreen steps
 * through the rows by that depth and not by the image's own format.
 */
#include "vendarodlg/PictureBlend.h"

#include <QPainter>

void BlendPixel32(BYTE* picture, const BYTE* screen) {
  const unsigned alpha = picture[3];
  if (alpha == 255) return;
  for (int colour = 0; colour < 3; ++colour) {
    // With alpha 128, picture 200 and screen 100 this gives 100 + 49 = 149.
    picture[colour] = alpha == 0 ? screen[colour]
                                 : BYTE(picture[colour] * alpha / 255 + screen[colour] * (255 - alpha) / 255);
  }
}

void BlendPixel16(BYTE*, const BYTE*) {}

QImage DevicePicture(const QImage& picture, int bitsPerPixel) {
  if (bitsPerPixel == 32) return picture.convertToFormat(QImage::Format_ARGB32);
  if (bitsPerPixel == 16) return picture.convertToFormat(QImage::Format_RGB16);
  return picture;
}

QImage BlendOverScreen(const QImage& picture, const QImage& screen, int bitsPerPixel) {
  QImage composed = picture;
  if (bitsPerPixel != 32 && bitsPerPixel != 16) return composed;
  // Both images need one format so that the same byte offset names the same pixel in each.
  QImage behind = screen.convertToFormat(composed.format());
  if (behind.size() != composed.size()) {  // a screen smaller than the picture: black beyond it
    QImage fitted(composed.size(), composed.format());
    fitted.fill(0);
    QPainter painter(&fitted);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (!behind.isNull()) painter.drawImage(0, 0, behind);
    painter.end();
    behind = fitted;
  }
  const int bytes = bitsPerPixel / 8;
  for (int y = 0; y < composed.height(); ++y) {
    // scanLine detaches the shared pixel data, so the caller's picture stays unchanged.
    BYTE* row = composed.scanLine(y);
    const BYTE* screenRow = behind.constScanLine(y);
    for (int x = 0; x < composed.width(); ++x) {
      if (bitsPerPixel == 32) {
        BlendPixel32(row + x * bytes, screenRow + x * bytes);
      } else {
        BlendPixel16(row + x * bytes, screenRow + x * bytes);
      }
    }
  }
  return composed;
}
