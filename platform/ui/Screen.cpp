#include "platform/ui/Screen.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

int GetScreenBitsPerPixel() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return 0;
  // Bits of storage, not of colour: true colour is kept in 32-bit pixels and 15-bit colour in
  // 16-bit ones, as the system reports them.
  const int depth = screen->depth();
  if (depth == 24) return 32;
  if (depth == 15) return 16;
  return depth;
}

QImage GrabScreenArea(const RECT& area) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {};
  return screen->grabWindow(0, area.left, area.top, area.right - area.left, area.bottom - area.top).toImage();
}
