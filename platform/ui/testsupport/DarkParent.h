#pragma once
// A parent window as the dialogs give one to their controls: the panel colour, the dialog font.
#include <QWidget>

#include "platform/ui/DarkPalette.h"
#include "platform/ui/Fonts.h"

class DarkParent : public QWidget {
 public:
  DarkParent() {
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(dark::kPanel));
    colours.setColor(QPalette::WindowText, QColor(dark::kCaption));
    setPalette(colours);
    setAutoFillBackground(true);
    setFont(*CreateFontByFace(u"MS Shell Dlg", PointSizeToHeight(8), 400));
    resize(400, 300);
  }
};
