/*
 * Keeps its own check state and handles mouse and keyboard itself instead of using
 * QAbstractButton's click logic. A left click completed inside the control and a released Space
 * both reach Activate, which flips the state and emits clicked. Painting picks the box bitmap from
 * the check state, the enabled state and the caller's bitmaps.
 */
#include "platform/ui/CheckBox.h"

#include <QKeyEvent>
#include <QPainter>

#include "platform/ui/Bitmaps.h"
#include "platform/ui/DarkPalette.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/GdiDrawing.h"

CheckBox::CheckBox(QWidget* parent) : QAbstractButton(parent) { setFocusPolicy(Qt::StrongFocus); }

void CheckBox::SetBitmaps(int checked, int unchecked) {
  own_bitmaps_ = true;
  checked_bitmap_ = checked;
  unchecked_bitmap_ = unchecked;
  update();
}

void CheckBox::SetLeftText(bool left_text) {
  left_text_ = left_text;
  update();
}

// Emits nothing, so setting the state from code does not look like a user's click. Qt's own
// isChecked() does not follow this state.
void CheckBox::SetCheck(int check) {
  checked_ = check == 1;
  update();
}

int CheckBox::BoxBitmap() const {
  // Disabled comes first, so the standard disabled bitmaps are used even when the caller has set
  // its own.
  if (!isEnabled()) return checked_ ? 221 : 220;
  if (own_bitmaps_) return checked_ ? checked_bitmap_ : unchecked_bitmap_;
  return checked_ ? 219 : 218;
}

void CheckBox::Activate() {
  // The state changes before the signal, so a slot that calls GetCheck sees the new value.
  SetCheck(checked_ ? 0 : 1);
  emit clicked(checked_);
}

void CheckBox::paintEvent(QPaintEvent*) {
  const int width = this->width(), height = this->height();
  QPainter painter(this);
  QRect caption = rect();
  if (own_bitmaps_) {
    painter.drawImage(0, 0, LoadBitmapResource(BoxBitmap()));
  } else {
    const int box_x = left_text_ ? width - 13 : 0;
    painter.drawImage(box_x, (height - 11) / 2, LoadBitmapResource(BoxBitmap()));
    const int inset = (height - 13) / 2;
    // The caption gives up 18 pixels for the box and a gap. In a 100x17 control with left text the
    // box is at x = 87, y = 3, and the caption is 82 wide and 13 high from y = 2.
    caption =
        left_text_ ? QRect(0, inset, width - 18, height - 2 * inset) : QRect(18, inset, width - 18, height - 2 * inset);
  }
  painter.setFont(ParentFont(this));
  painter.setPen(QColor(isEnabled() ? dark::kCaption : dark::kFrame));
  QRect drawn;
  painter.drawText(caption, Qt::AlignLeft | Qt::AlignTop, text(), &drawn);
  // The focus rectangle follows the text as drawn, one pixel wider on each side and cut at the
  // control's edge.
  if (hasFocus() && !own_bitmaps_) DrawFocusRect(painter, drawn.adjusted(-1, 0, 1, 0).intersected(rect()));
}

void CheckBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) mouse_pressed_ = true;
}

void CheckBox::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const bool was_pressed = mouse_pressed_;
  // Cleared before Activate, so slots run by the signal find no press pending.
  mouse_pressed_ = false;
  if (was_pressed && rect().contains(event->position().toPoint())) {
    Activate();
  } else {
    update();
  }
}

void CheckBox::keyPressEvent(QKeyEvent* event) {
  // Space acts when it is released; the rest (Tab among them) is the dialog's.
  if (event->key() != Qt::Key_Space) QAbstractButton::keyPressEvent(event);
}

void CheckBox::keyReleaseEvent(QKeyEvent* event) {
  // A held key sends repeated releases; only the real one toggles.
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
    Activate();
  } else {
    QAbstractButton::keyReleaseEvent(event);
  }
}
