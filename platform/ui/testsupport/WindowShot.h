#pragma once
// Screenshots of real windows (under Xvfb): the window as the screen shows it, saved as a picture.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QRegion>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <cstdio>
#include <functional>

inline QImage ScreenPicture(QWidget& window) {
  const QRect area(window.mapToGlobal(QPoint(0, 0)), window.size());
  return window.screen()
      ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

// Saves the window as the screen shows it in folder/name.png; for our own windows the screen must
// match what the window painted wherever its region lets it show. False (with the reason on
// stderr) when it was not shown or does not match.
inline bool ShootWindow(QWidget& window, const QDir& folder, const char* name, bool compare = true) {
  if (!QTest::qWaitForWindowExposed(&window)) {
    std::fprintf(stderr, "%s: not shown\n", name);
    return false;
  }
  QTest::qWait(200);
  const QImage screen = ScreenPicture(window);
  screen.save(folder.filePath(QString(name) + ".png"));
  if (!compare) return true;
  const QImage painted = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRegion region = window.mask().isEmpty() ? QRegion(window.rect()) : window.mask();
  int differing = 0;
  for (int y = 0; y < screen.height() && y < painted.height(); ++y) {
    for (int x = 0; x < screen.width() && x < painted.width(); ++x) {
      if (region.contains(QPoint(x, y)) && screen.pixel(x, y) != painted.pixel(x, y)) ++differing;
    }
  }
  if (screen.size() != painted.size() || differing != 0) {
    std::fprintf(stderr, "%s: the screen does not show what the window painted (%d pixels)\n", name, differing);
    return false;
  }
  return true;
}

// The pictures of a screenshot program: their folder and how many failed.
struct WindowShots {
  QDir folder;
  int failures = 0;

  void Shoot(QWidget& window, const char* name, bool compare = true) {
    if (!ShootWindow(window, folder, name, compare)) ++failures;
  }
};

// The main of a screenshot program, "<program> <folder for the pictures>": runs shoot inside the
// application; 1 when a picture failed.
inline int RunWindowShots(int argc, char** argv, WindowShots& shots, const std::function<void()>& shoot) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder for the pictures>\n", argv[0]);
    return 2;
  }
  QApplication::setCursorFlashTime(0);  // a steady caret: the screen and the painting agree
  shots.folder = QDir(argv[1]);
  shoot();
  return shots.failures == 0 ? 0 : 1;
}
