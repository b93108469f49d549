#pragma once
// The input preview window: the input renderer's owner and its message drain. With cropping on
// and no session running, the mouse drags the crop rectangle's corners and edge middles, or the
// whole rectangle; the values are source pixels cut from each side, kept by the main dialog.
#include <QPoint>
#include <QWidget>

class PreviewOwner;

// An odd value becomes even (one more); negative values give 0, values from the limit on limit - 2.
int ClampCropValue(int value, int limit);

// What the window asks of the preview panel that holds it.
class PreviewInputPanel {
 public:
  virtual ~PreviewInputPanel() = default;
  // The input magnification in percent.
  virtual int InputZoom() = 0;
  // The output preview fitted to the cropped size while a drag goes on.
  virtual void RefitOutputWhileCropping() = 0;
  virtual void Relayout() = 0;
};

class WindowPreviewInput : public QWidget {
  Q_OBJECT

 public:
  explicit WindowPreviewInput(QWidget* parent = nullptr);

  void Init(PreviewOwner* owner, PreviewInputPanel* panel);
  void SetCropEnabled(bool enabled) { m_cropEnabled = enabled; }
  bool IsCropEnabled() const { return m_cropEnabled; }
  bool IsDragging() const { return m_dragLeft || m_dragTop || m_dragRight || m_dragBottom || m_dragMove; }
  // The picture size less the working crop values.
  void GetCroppedSize(int& width, int& height);

  void OnLButtonDown(QPoint point);
  void OnMouseMove(QPoint point);
  void OnLButtonUp(QPoint point);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // The eight handles in the order they are tested, then the rectangle's inside.
  enum Place { kTopLeft, kTopRight, kBottomLeft, kBottomRight, kTop, kLeft, kBottom, kRight, kInside, kNowhere };
  Place HitTest(QPoint point);
  int Zoom();
  bool CanDrag();
  void InputSize(int& width, int& height);

  PreviewOwner* m_owner = nullptr;
  PreviewInputPanel* m_panel = nullptr;
  bool m_cropEnabled = false;
  bool m_dragLeft = false;
  bool m_dragTop = false;
  bool m_dragRight = false;
  bool m_dragBottom = false;
  bool m_dragMove = false;
  QPoint m_last;
  int m_left = 0;
  int m_top = 0;
  int m_right = 0;
  int m_bottom = 0;
};
