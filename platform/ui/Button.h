#pragma once
// The push button of most dialogs: a face of bitmaps 202-205 through mask 201, with caps of
// eight columns and a middle slice that repeats to any width.
#include "platform/ui/OwnerDrawButton.h"

class Button : public OwnerDrawButton {
  Q_OBJECT

 public:
  explicit Button(QWidget* parent = nullptr);

 protected:
  // 1034 and 1147 are the last tab stops of pages inside the main window.
  bool FocusMessageGoesUp(bool backward) const override;
  void paintEvent(QPaintEvent* event) override;
};
