#pragma once
// Pixel probes on grabbed widget images, in the #RRGGBB notation of the dark look.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <cstdio>
#include <initializer_list>
#include <string>

inline std::string ColourName(QRgb colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", qRed(colour), qGreen(colour), qBlue(colour));
  return text;
}

inline std::string ColourAt(const QImage& image, int x, int y) { return ColourName(image.pixel(x, y)); }

// The widget as it paints itself, at one pixel per logical pixel.
inline QImage Grab(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// How many pixels of the rectangle have exactly that colour.
inline int CountColour(const QImage& image, const QRect& area, QRgb colour) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) count += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
  }
  return count;
}

struct ColourProbe {
  int x, y;
  const char* colour;
};

inline void ExpectColours(const QImage& image, std::initializer_list<ColourProbe> probes) {
  for (const ColourProbe& probe : probes) {
    EXPECT_EQ(ColourAt(image, probe.x, probe.y), probe.colour) << "at " << probe.x << ", " << probe.y;
  }
}
