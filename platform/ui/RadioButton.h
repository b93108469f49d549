#pragma once
// A radio button drawn from bitmaps 268-271: a click on an unchecked one checks it and unchecks
// every other control of its group (from the group start before it to the next group start,
// Window.h); a click on a checked one leaves it checked.
#include "platform/ui/CheckBox.h"

class RadioButton : public CheckBox {
  Q_OBJECT

 public:
  explicit RadioButton(QWidget* parent = nullptr);

 protected:
  int BoxBitmap() const override;
  void Activate() override;

  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};
