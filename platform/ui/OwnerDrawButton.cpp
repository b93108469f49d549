/*
 * Keeps a pressed flag in step with mouse, keyboard and focus, repainting at each update, and
 * leaves the clicking itself to QAbstractButton except for Enter.
 */
#include "platform/ui/OwnerDrawButton.h"

#include <QKeyEvent>

#include "platform/ui/Dialog.h"
#include "platform/ui/UiThread.h"

OwnerDrawButton::OwnerDrawButton(QWidget* parent) : QAbstractButton(parent) { setFocusPolicy(Qt::StrongFocus); }

void OwnerDrawButton::SetPressed(bool pressed) {
  pressed_ = pressed;
  update();
}

// Tab is caught here because QWidget::event would use it to move the focus before keyPressEvent
// saw it.
bool OwnerDrawButton::event(QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      const bool backward = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
      Dialog* target = ParentDialog(this);
      if (target != nullptr && FocusMessageGoesUp(backward)) target = ParentDialog(target);
      PostMessage(target, backward ? WM_FOCUS_PREVIOUS_TAB_STOP : WM_FOCUS_NEXT_TAB_STOP,
                  static_cast<WPARAM>(GetDlgCtrlID(this)), 0);
      return true;
    }
  }
  return QAbstractButton::event(event);
}

void OwnerDrawButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) SetPressed(true);
  QAbstractButton::mousePressEvent(event);
}

void OwnerDrawButton::mouseReleaseEvent(QMouseEvent* event) {
  // Cleared before the base class emits clicked, so a click handler already finds the button
  // released.
  if (event->button() == Qt::LeftButton) SetPressed(false);
  QAbstractButton::mouseReleaseEvent(event);
}

void OwnerDrawButton::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter clicks on the press, Space through the base class on its release; either way the
      // flag stays set until the key is released or the focus leaves.
      SetPressed(true);
      click();
      return;
    case Qt::Key_Space:
      SetPressed(true);
      break;
    default:
      break;
  }
  QAbstractButton::keyPressEvent(event);
}

void OwnerDrawButton::keyReleaseEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) SetPressed(false);
  QAbstractButton::keyReleaseEvent(event);
}

void OwnerDrawButton::focusOutEvent(QFocusEvent* event) {
  // A key released after the focus has moved is not reported here, so the flag would stay set.
  SetPressed(false);
  QAbstractButton::focusOutEvent(event);
}
