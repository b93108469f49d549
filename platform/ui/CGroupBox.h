#pragma once
// A group frame of two lines (#222222 outside, #4A4A4A inside), its top broken from left + 10
// to right - 92 when it has a caption.
#include <QAbstractButton>

class CGroupBox : public QAbstractButton {
  Q_OBJECT

 public:
  explicit CGroupBox(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
