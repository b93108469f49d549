/*
 * Creates the panel's controls in the constructor but rounds and colours it in OnInitDialog, which
 * has to be called after construction.
 */
#include "vendarodlg/StatusPanel.h"

#include <QPainter>

#include "platform/ui/DialogLook.h"

StatusPanel::StatusPanel(const DialogTemplate& dialog, QWidget* parent) : Dialog(parent) { Create(dialog); }

bool StatusPanel::OnInitDialog() {
  SetRoundedRegion(this);
  ApplyControlColours(*this, DialogFamily::StatusPanel);
  return true;
}

void StatusPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(look::kDark));
}
