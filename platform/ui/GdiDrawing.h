#pragma once
// The drawing primitives of the owner-drawn controls, with GDI's pixel rules: rectangles are
// (left, top, right, bottom) with right and bottom outside, lines leave out their last point,
// and a pen wider than one pixel is centred on the rectangle's edge.
#include <QBrush>
#include <QImage>
#include <QPainter>
#include <initializer_list>

#include "platform/win32/Types.h"

inline RECT MakeRect(int left, int top, int right, int bottom) { return RECT{left, top, right, bottom}; }
RECT ToRect(const QRect& rect);

// Axis-parallel segments from point to point (MoveTo, then LineTo for each further point).
void Polyline(QPainter& painter, std::initializer_list<QPoint> points, QRgb colour);

// The outline of Rectangle/RoundRect with a null brush; ellipse 0 draws square corners.
void FrameRect(QPainter& painter, const RECT& rect, int pen_width, QRgb colour, int ellipse = 0);

// RoundRect (Rectangle for ellipse 0) with a filling brush and a pen of that width.
void FillRoundRect(QPainter& painter, const RECT& rect, QRgb pen, QRgb brush, int ellipse, int pen_width = 1);

// A filled polygon with an outline of the same colour.
void FillPolygon(QPainter& painter, std::initializer_list<QPoint> points, QRgb colour);

// Copies width columns of the bitmap from src_x to (x, y) where the 1-bit mask's pixel is 1.
void MaskedCopy(QPainter& painter, int x, int y, const QImage& bitmap, const QImage& mask, int src_x, int width);

// A pattern brush of the bitmap's columns first .. first + count - 1; it tiles from the device
// context's origin, as GDI pattern brushes do.
QBrush PatternBrush(const QImage& bitmap, int first_column, int count);

// DrawFocusRect: a dotted outline that inverts the pixels under it.
void DrawFocusRect(QPainter& painter, const QRect& rect);
