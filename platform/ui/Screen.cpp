#include "platform/ui/Screen.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

int GetScreenBitsPerPixel() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->depth() : 0;
}

QImage GrabScreenArea(const RECT& area) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {};
  return screen->grabWindow(0, area.left, area.top, area.right - area.left, area.bottom - area.top).toImage();
}
