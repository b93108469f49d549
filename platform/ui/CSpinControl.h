#pragma once
// The up-down control of the dark look: a rounded #606060 face with a #464646 middle line and
// two small arrow triangles.
#include "platform/ui/UpDownControl.h"

class CSpinControl : public UpDownControl {
  Q_OBJECT

 public:
  explicit CSpinControl(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
