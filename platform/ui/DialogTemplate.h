#pragma once
// Dialog templates written in code. Positions and sizes are dialog units; the base units of the
// template's font turn them into pixels as Windows does (x * base x / 4, y * base y / 8).
#include <QFont>
#include <QRect>
#include <QWidget>
#include <string_view>
#include <vector>

#include "platform/win32/Types.h"
#include "platform/win32/WindowStyles.h"

constexpr DWORD BS_LEFTTEXT = 0x00000020;

struct ControlTemplate {
  QWidget* (*make)(QWidget* parent);  // the control's class, as data exchange would subclass it
  int id;
  std::u16string_view text;
  int x, y, cx, cy;
  DWORD style;
};

template <class Control>
QWidget* MakeControl(QWidget* parent) {
  return new Control(parent);
}

struct DialogTemplate {
  int id;
  std::u16string_view title;
  int cx, cy;
  std::u16string_view font_face;
  int point_size;
  DWORD style;  // WS_CHILD for a page inside another window
  std::vector<ControlTemplate> controls;
};

struct DialogBaseUnits {
  int x;
  int y;
};

// The average width of the Latin letters (rounded as Windows rounds it) and the cell height.
DialogBaseUnits GetDialogBaseUnits(const QFont& font);

// MapDialogRect.
QRect DialogUnitsToPixels(const QRect& units, DialogBaseUnits base);

// The template's font: its face (or the substitute) at its point size.
QFont DialogFont(const DialogTemplate& dialog);

// (number * numerator) / denominator rounded to the nearest integer, halves away from zero.
int MulDiv(int number, int numerator, int denominator);
