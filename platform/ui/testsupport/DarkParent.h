#pragma once
// A parent window as the dialogs give one to their controls: the panel colour, the dialog font.
#include <QWidget>

#include "platform/ui/DarkPalette.h"
#include "platform/ui/Fonts.h"

inline void UseDarkPanel(QWidget& window) {
  QPalette colours = window.palette();
  colours.setColor(QPalette::Window, QColor(dark::kPanel));
  colours.setColor(QPalette::WindowText, QColor(dark::kCaption));
  window.setPalette(colours);
  window.setAutoFillBackground(true);
}

class DarkParent : public QWidget {
 public:
  DarkParent() {
    UseDarkPanel(*this);
    setFont(*CreateFontByFace(u"MS Shell Dlg", PointSizeToHeight(8), 400));
    resize(400, 300);
  }
};
