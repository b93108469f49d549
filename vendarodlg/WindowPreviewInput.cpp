/*
 * Turns mouse input over the preview into crop values. A press loads the owner's values and sets
 * flags for the sides being dragged; moves convert the pointer to source pixels, update the
 * working values and pass them to the panel and the owner; the release commits them and clears the
 * flags. Init must come first, because without an owner the mouse handlers do nothing.
 */
#include "vendarodlg/WindowPreviewInput.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "vendarodlg/PreviewOwner.h"

namespace {
// A cropped picture keeps at least this much, as long as it is that large.
constexpr int kMinWidth = 80;
constexpr int kMinHeight = 60;

// The numbers are the values of Place, so reordering that enum changes which cursor a handle gets.
Qt::CursorShape CursorOf(int place) {
  switch (place) {
    case 0:
    case 3: return Qt::SizeFDiagCursor;  // north-west/south-east
    case 1:
    case 2: return Qt::SizeBDiagCursor;  // north-east/south-west
    case 4:
    case 6: return Qt::SizeVerCursor;
    case 5:
    case 7: return Qt::SizeHorCursor;
    default: return Qt::SizeAllCursor;
  }
}

// An edge value that must leave `keep` pixels of a picture `size` wide beside the opposite edge.
int KeepMinimum(int value, int size, int opposite, int keep) {
  // For a size of 320, an opposite crop of 40 and 80 to keep, the most is 200, so 250 becomes 200.
  // A negative result means the picture is too small to keep that much, and the value passes
  // unchanged.
  const int most = size - opposite - keep;
  return most >= 0 && value > most ? most : value;
}
}  // namespace

int ClampCropValue(int value, int limit) {
  // Rounding comes before the range tests: with a limit of 320, 7 gives 8, while 319 becomes 320
  // and then falls back to 318.
  if (value % 2 != 0) ++value;
  if (value < 0) return 0;
  if (value < limit) return value;
  return limit - 2;
}

// Without mouse tracking, moves arrive only while a button is down, and the cursor could not
// change over a handle beforehand.
WindowPreviewInput::WindowPreviewInput(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

void WindowPreviewInput::Init(PreviewOwner* owner, PreviewInputPanel* panel) {
  m_owner = owner;
  m_panel = panel;
}

int WindowPreviewInput::Zoom() {
  const int zoom = m_panel != nullptr ? m_panel->InputZoom() : 100;
  // Callers divide by this value, so zero or a negative zoom must not get through.
  return zoom > 0 ? zoom : 100;
}

void WindowPreviewInput::InputSize(int& width, int& height) {
  width = height = 0;
  if (m_owner != nullptr) m_owner->GetInputSize(width, height);
  // With no owner or no usable size, a 320 x 240 picture stands in, so the geometry still has an
  // area.
  if (width <= 0 || height <= 0) width = 320, height = 240;
}

bool WindowPreviewInput::CanDrag() { return m_owner != nullptr && !m_owner->IsEncoding(); }

// The working values are loaded at a press, so until the first one this is the whole picture size.
void WindowPreviewInput::GetCroppedSize(int& width, int& height) {
  InputSize(width, height);
  width -= m_left + m_right;
  height -= m_top + m_bottom;
}

WindowPreviewInput::Place WindowPreviewInput::HitTest(QPoint point) {
  int w = 0, h = 0;
  InputSize(w, h);
  int left = 0, top = 0, right = 0, bottom = 0;
  m_owner->GetCropValues(left, top, right, bottom);
  const int z = Zoom();
  // The crop rectangle in screen pixels, right and bottom outside it.
  const int rl = left * z / 100, rt = top * z / 100, rr = (w - right) * z / 100, rb = (h - bottom) * z / 100;
  // Half the side of a handle's square: 5 pixels up to 100 %, growing with the zoom above that, so
  // 10 at 200 %.
  const int s = z > 100 ? z * 5 / 100 : 5;
  // The order must match Place, since the index is cast to it. Corners come first and win where
  // handles overlap on a small rectangle.
  const QPoint centres[] = {{rl, rt}, {rr, rt}, {rl, rb}, {rr, rb},
                            {(rl + rr) / 2, rt}, {rl, (rt + rb) / 2}, {(rl + rr) / 2, rb}, {rr, (rt + rb) / 2}};
  const auto inside = [&](int x0, int y0, int x1, int y1) {
    return point.x() >= x0 && point.y() >= y0 && point.x() < x1 && point.y() < y1;
  };
  for (int place = kTopLeft; place <= kRight; ++place) {
    const QPoint c = centres[place];
    if (inside(c.x() - s, c.y() - s, c.x() + s, c.y() + s)) return static_cast<Place>(place);
  }
  return inside(rl, rt, rr, rb) ? kInside : kNowhere;
}

void WindowPreviewInput::OnLButtonDown(QPoint point) {
  if (!CanDrag() || !m_cropEnabled) return;
  // A drag changes some sides and uses the opposite ones as limits, so all four must be current.
  m_owner->GetCropValues(m_left, m_top, m_right, m_bottom);
  const Place place = HitTest(point);
  switch (place) {
    case kTopLeft: m_dragLeft = m_dragTop = true; break;
    case kTopRight: m_dragRight = m_dragTop = true; break;
    case kBottomLeft: m_dragLeft = m_dragBottom = true; break;
    case kBottomRight: m_dragRight = m_dragBottom = true; break;
    case kTop: m_dragTop = true; break;
    case kLeft: m_dragLeft = true; break;
    case kBottom: m_dragBottom = true; break;
    case kRight: m_dragRight = true; break;
    case kInside:
      m_dragMove = true;
      m_last = point;
      break;
    case kNowhere: return;
  }
  // A pressed button keeps the mouse with the window until it is let go.
  setCursor(CursorOf(place));
}

void WindowPreviewInput::OnMouseMove(QPoint point) {
  if (!CanDrag()) return;
  // While a drag is on, a pointer away from the handles keeps the cursor it had.
  if (m_cropEnabled) {
    const Place place = HitTest(point);
    if (place <= kRight) {
      setCursor(CursorOf(place));
    } else if (!IsDragging()) {
      unsetCursor();  // the class cursor, as a window without capture gets it back
    }
  }
  if (!IsDragging()) return;
  int w = 0, h = 0;
  InputSize(w, h);
  const int z = Zoom();
  const int x = point.x(), y = point.y();
  // Screen positions become source pixels: x = 100 at 200 % is 50. Right and bottom crops count
  // from the far edge, hence w - x and h - y.
  if (m_dragLeft) m_left = KeepMinimum(ClampCropValue(x * 100 / z, w - m_right), w, m_right, kMinWidth);
  if (m_dragRight) m_right = KeepMinimum(ClampCropValue(w - x * 100 / z, w - m_left), w, m_left, kMinWidth);
  if (m_dragTop) m_top = KeepMinimum(ClampCropValue(y * 100 / z, h - m_bottom), h, m_bottom, kMinHeight);
  if (m_dragBottom) m_bottom = KeepMinimum(ClampCropValue(h - y * 100 / z, h - m_top), h, m_top, kMinHeight);
  if (m_dragMove) {
    // The step is limited so that neither side goes below 0. With left 10 and right 30, a move 50
    // to the right gives dx = -30, so left becomes 40 and right 0; the sum, and with it the
    // rectangle's width, stays the same.
    const int dx = std::max(std::min((m_last.x() - x) * 100 / z, m_left), -m_right);
    const int dy = std::max(std::min((m_last.y() - y) * 100 / z, m_top), -m_bottom);
    m_left -= dx;
    m_right += dx;
    m_top -= dy;
    m_bottom += dy;
    m_last = point;
  }
  // The working values are already updated here, so GetCroppedSize answers for the rectangle being
  // dragged.
  m_panel->RefitOutputWhileCropping();
  m_owner->SetCropFromPreview(m_left, m_top, m_right, m_bottom);
}

void WindowPreviewInput::OnLButtonUp(QPoint) {
  if (!CanDrag() || !IsDragging()) return;
  setCursor(Qt::ArrowCursor);
  m_owner->CommitCropEdits();
  m_dragLeft = m_dragTop = m_dragRight = m_dragBottom = m_dragMove = false;
  m_panel->Relayout();
}

void WindowPreviewInput::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) OnLButtonDown(event->position().toPoint());
  QWidget::mousePressEvent(event);
}

void WindowPreviewInput::mouseMoveEvent(QMouseEvent* event) {
  OnMouseMove(event->position().toPoint());
  QWidget::mouseMoveEvent(event);
}

void WindowPreviewInput::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) OnLButtonUp(event->position().toPoint());
  QWidget::mouseReleaseEvent(event);
}

void WindowPreviewInput::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
}
