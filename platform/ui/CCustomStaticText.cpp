/*
 * Replaces QLabel's painting with one plain drawText call, so an alignment, rich text or pixmap
 * set on the label does not show; the control's id alone picks between two alignments.
 */
#include "platform/ui/CCustomStaticText.h"

#include <QPainter>

#include "platform/ui/DarkPalette.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Window.h"

CCustomStaticText::CCustomStaticText(QWidget* parent) : QLabel(parent) {}

void CCustomStaticText::paintEvent(QPaintEvent*) {
  const int id = GetDlgCtrlID(this);
  const bool figure = id == 1159 || id == 1169 || id == 1323 || id == 1330;
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Window));
  painter.setFont(ParentFont(this));
  painter.setPen(QColor(isEnabled() ? dark::kCaption : dark::kFrame));
  painter.drawText(rect(), figure ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignTop, text());
}
