#pragma once
// The volume slider: a two-line groove and the thumb bitmap (234, 267 disabled) on the dark
// field colour. Dragging the thumb sets the position 0 to 100 from the thumb's left edge.
#include <QSlider>

class VolumeSlider : public QSlider {
  Q_OBJECT

 public:
  explicit VolumeSlider(QWidget* parent = nullptr);

  // Where the thumb is drawn: its left edge is (client width - thumb width) * position / maximum.
  QRect ThumbRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool dragging_ = false;
  int drag_offset_ = 0;
};
