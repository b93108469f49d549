#pragma once
// Pixel probes on pictures of the preview panel taken from the screen: the test pattern's colours,
// where its pictures lie and how large they are drawn, and the lit level meters.
#include <QImage>
#include <QRect>
#include <algorithm>
#include <vector>

namespace previewprobe {

// How many pixels of the picture the test holds for.
template <class Test>
int CountPixels(const QImage& picture, Test holds) {
  int count = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) count += holds(picture.pixel(x, y)) ? 1 : 0;
  return count;
}

// The pattern's yellow bar (Y 162, U 44, V 142 shown as about 192, 199, 1).
inline int YellowPixels(const QImage& picture) {
  return CountPixels(picture, [](QRgb p) { return qRed(p) > 150 && qGreen(p) > 150 && qBlue(p) < 60; });
}

// Pixels of the meters' lit colours (the green zones).
inline int LitMeterPixels(const QImage& picture) {
  return CountPixels(picture, [](QRgb p) { return qGreen(p) > 140 && qRed(p) < 80; });
}

// Pixels of the meters' unlit segments (#4A4A4A).
inline int UnlitMeterPixels(const QImage& picture) {
  return CountPixels(picture, [](QRgb p) { return (p & 0xFFFFFF) == 0x4A4A4A; });
}

// The bar of the pattern a pixel shows: 0 black, 1..7 the coloured and grey bars by their red,
// green and blue halves; -1 for anything else (the dialog's grey, text, edges between bars).
inline int BarColour(QRgb p) {
  int bar = 0;
  for (int c : {qRed(p), qGreen(p), qBlue(p)}) {
    if (c > 30 && c < 150) return -1;
    bar = bar * 2 + (c >= 150 ? 1 : 0);
  }
  return bar;
}

// The longest run of pixels of one bar (black counted or not) from the start along the step; where
// it starts.
inline int LongestRun(const QImage& picture, QPoint start, QPoint step, int length, bool black, int* runStart = nullptr) {
  int longest = 0, run = 0, previous = -1;
  for (int i = 0; i < length; ++i) {
    const QPoint at = start + step * i;
    int bar = BarColour(picture.pixel(at));
    if (bar == 0 && !black) bar = -1;
    run = bar >= 0 && bar == previous ? run + 1 : (bar >= 0 ? 1 : 0);
    previous = bar;
    if (run > longest) {
      longest = run;
      if (runStart != nullptr) *runStart = i - run + 1;
    }
  }
  return longest;
}

// The pictures of the pattern in the area, left to right: the columns where one bar (its black
// frame included) runs down at least 60 pixels, grouped where at most three columns lie between
// them (a coded picture blurs the edges between its bars); each as the columns it spans and its
// longest run down from where that run starts.
inline std::vector<QRect> PatternPictures(const QImage& screen, const QRect& area) {
  std::vector<QRect> pictures;
  for (int x = area.left(); x <= area.right(); ++x) {
    int top = 0;
    const int run = LongestRun(screen, QPoint(x, area.top()), QPoint(0, 1), area.height(), true, &top);
    if (run < 60) continue;
    const QRect column(x, area.top() + top, 1, run);
    if (!pictures.empty() && pictures.back().right() >= x - 4) {
      QRect& last = pictures.back();
      if (run > last.height()) last = QRect(last.left(), column.top(), last.width(), run);
      last.setRight(x);
    } else {
      pictures.push_back(column);
    }
  }
  return pictures;
}

// The widest coloured bar (black left out: it merges with the frame) across the picture's middle
// rows: the width the pattern's bars are drawn at.
inline int BarWidth(const QImage& screen, const QRect& picture) {
  int widest = 0;
  for (int y = picture.top() + picture.height() / 2; y < picture.bottom(); y += 7)
    widest = std::max(widest, LongestRun(screen, QPoint(picture.left(), y), QPoint(1, 0), picture.width(), false));
  return widest;
}

// How far from the picture's left the pattern is drawn: up to the last column where a coloured bar
// runs down at least 60 pixels (black left out, as it shows where nothing is drawn).
inline int DrawnWidth(const QImage& screen, const QRect& picture) {
  for (int x = picture.right(); x >= picture.left(); --x)
    if (LongestRun(screen, QPoint(x, picture.top()), QPoint(0, 1), picture.height(), false) >= 60)
      return x - picture.left() + 1;
  return 0;
}

}  // namespace previewprobe
