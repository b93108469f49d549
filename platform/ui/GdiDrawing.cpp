/*
 * Draws lines, outlines, fills and masked images through QPainter with GDI's pixel rules. Straight
 * lines and focus dots are laid down as filled rectangles, which gives exact control of the pixels
 * covered; frames and rounded fills share Outline. Functions that change the painter's pen, brush,
 * hints or composition mode save and restore its state, so callers can mix them freely.
 */
#include "platform/ui/GdiDrawing.h"

#include <QPainterPath>
#include <QPen>
#include <QPolygon>

// QRect::right() is the last column inside, so 1 is added to get GDI's outside edge: a 300-pixel
// rectangle at 0 has right() 299 and becomes right 300.
RECT ToRect(const QRect& rect) { return RECT{rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1}; }

void Polyline(QPainter& painter, std::initializer_list<QPoint> points, QRgb colour) {
  const QPoint* from = points.begin();
  // In the step, from takes the old value of to before to advances, so the segments chain.
  for (const QPoint* to = from + 1; to < points.end(); from = to++) {
    // The last point of each segment is the first of the next, so it is left out here.
    QRect span;
    // Each case includes the start and leaves out the end in either direction: from x = 10 to x =
    // 4 the span starts at 5 with width 6, covering 5 to 10. A slanted segment would be drawn as a
    // vertical one at the start's x.
    if (from->y() == to->y()) {
      span = to->x() > from->x() ? QRect(from->x(), from->y(), to->x() - from->x(), 1)
                                 : QRect(to->x() + 1, from->y(), from->x() - to->x(), 1);
    } else {
      span = to->y() > from->y() ? QRect(from->x(), from->y(), 1, to->y() - from->y())
                                 : QRect(from->x(), to->y() + 1, 1, from->y() - to->y());
    }
    // Two equal points give an empty span and draw nothing.
    if (!span.isEmpty()) painter.fillRect(span, QColor(colour));
  }
}

namespace {
void Outline(QPainter& painter, const RECT& rect, int pen_width, QRgb colour, const QBrush& brush, int ellipse) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  QPen pen{QColor(colour)};
  pen.setWidth(pen_width);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen);
  painter.setBrush(brush);
  // A one-pixel outline runs through the pixel centres of the first and last columns; a wider
  // pen is centred on the rectangle's edges.
  const QRectF shape =
      pen_width == 1 ? QRectF(rect.left + 0.5, rect.top + 0.5, rect.right - rect.left - 1, rect.bottom - rect.top - 1)
                     : QRectF(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  if (ellipse > 0) {
    // GDI gives the ellipse's full width, while Qt wants radii, hence the halves: 40 becomes 20.
    painter.drawRoundedRect(shape, ellipse / 2.0, ellipse / 2.0);
  } else {
    painter.drawRect(shape);
  }
  painter.restore();
}
}  // namespace

void FrameRect(QPainter& painter, const RECT& rect, int pen_width, QRgb colour, int ellipse) {
  Outline(painter, rect, pen_width, colour, Qt::NoBrush, ellipse);
}

void FillRoundRect(QPainter& painter, const RECT& rect, QRgb pen, QRgb brush, int ellipse, int pen_width) {
  Outline(painter, rect, pen_width, pen, QBrush(QColor(brush)), ellipse);
}

void FillPolygon(QPainter& painter, std::initializer_list<QPoint> points, QRgb colour) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QColor(colour));
  painter.setBrush(QColor(colour));
  painter.drawPolygon(QPolygon(QList<QPoint>(points.begin(), points.end())));
  painter.restore();
}

// Copies pixel by pixel into a transparent image and draws that once, so pixels masked out leave
// the target as it was. The mask must be an indexed image, because pixelIndex reads palette
// indices, and both images must cover the columns src_x to src_x + width - 1.
void MaskedCopy(QPainter& painter, int x, int y, const QImage& bitmap, const QImage& mask, int src_x, int width) {
  QImage part(width, bitmap.height(), QImage::Format_ARGB32);
  for (int row = 0; row < bitmap.height(); ++row) {
    for (int column = 0; column < width; ++column) {
      const bool draw = mask.pixelIndex(src_x + column, row) == 1;
      part.setPixel(column, row, draw ? bitmap.pixel(src_x + column, row) : qRgba(0, 0, 0, 0));
    }
  }
  painter.drawImage(x, y, part);
}

QBrush PatternBrush(const QImage& bitmap, int first_column, int count) {
  return QBrush(bitmap.copy(first_column, 0, count, bitmap.height()));
}

void DrawFocusRect(QPainter& painter, const QRect& rect) {
  painter.save();
  // XOR with white inverts the colour, so drawing the same rectangle a second time restores what
  // was there. This needs a paint device that supports raster operations.
  painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  const QColor invert(0xFF, 0xFF, 0xFF);
  // Every other pixel, walking the outline once round.
  int step = 0;
  const auto dot = [&](int x, int y) {
    // The counter runs on across all four sides, so the dots keep alternating round the corners.
    if (step++ % 2 == 0) painter.fillRect(x, y, 1, 1, invert);
  };
  // Each side stops before its last corner and leaves it to the next, so a rectangle at least two
  // pixels wide and high has no pixel visited twice; a second XOR would erase the dot.
  for (int x = rect.left(); x < rect.right(); ++x) dot(x, rect.top());
  for (int y = rect.top(); y < rect.bottom(); ++y) dot(rect.right(), y);
  for (int x = rect.right(); x > rect.left(); --x) dot(x, rect.bottom());
  for (int y = rect.bottom(); y > rect.top(); --y) dot(rect.left(), y);
  painter.restore();
}
