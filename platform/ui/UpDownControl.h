#pragma once
// An up-down control: a position in a range, one step up for a click on the upper half, one
// down for the lower half. positionChanged comes with each step, endScroll when the button is
// released (WM_VSCROLL with SB_THUMBPOSITION and SB_ENDSCROLL).
#include <QWidget>

class UpDownControl : public QWidget {
  Q_OBJECT

 public:
  explicit UpDownControl(QWidget* parent = nullptr);

  // UDM_SETRANGE: lower may exceed upper, and then the up arrow lowers the position.
  void SetRange(int lower, int upper);
  void SetPos(int position);
  int GetPos() const { return position_; }

 signals:
  void positionChanged(int position);
  void endScroll();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int lower_ = 0;
  int upper_ = 100;
  int position_ = 0;
};
