#pragma once
// A button drawn whole from one of four bitmaps (normal, pressed, focus, disabled) with a bold
// shadowed caption.
#include "platform/ui/OwnerDrawButton.h"

class BitmapButton : public OwnerDrawButton {
  Q_OBJECT

 public:
  explicit BitmapButton(QWidget* parent = nullptr);

  // Resource numbers (Bitmaps.h); repaints.
  void SetBitmaps(int normal, int pressed, int focus, int disabled);

 protected:
  // 1225 is the last tab stop of its page going forward.
  bool FocusMessageGoesUp(bool backward) const override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int normal_ = 0, pressed_ = 0, focus_ = 0, disabled_ = 0;
};
