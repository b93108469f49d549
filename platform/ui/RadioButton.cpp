/*
 * Handles a radio button's drawing and clicks on top of CheckBox: Activate checks the button
 * first, clears the rest of its group, and only then emits clicked.
 */
#include "platform/ui/RadioButton.h"

#include <QMouseEvent>

#include "platform/ui/Window.h"

RadioButton::RadioButton(QWidget* parent) : CheckBox(parent) {}

int RadioButton::BoxBitmap() const {
  if (!isEnabled()) return GetCheck() ? 269 : 270;
  return GetCheck() ? 271 : 268;
}

void RadioButton::Activate() {
  if (GetCheck()) return;
  SetCheck(1);
  const QList<QWidget*> siblings = parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  const qsizetype self = siblings.indexOf(this);
  // With group starts at children 2 and 5 and this button at 3, the range is 2 up to 5, so 2 and 4
  // are cleared.
  qsizetype first = self;
  while (first > 0 && !IsGroupStart(siblings[first])) --first;
  qsizetype end = self + 1;
  while (end < siblings.size() && !IsGroupStart(siblings[end])) ++end;
  for (qsizetype i = first; i < end; ++i) {
    if (auto* other = qobject_cast<CheckBox*>(siblings[i]); other != nullptr && i != self) other->SetCheck(0);
  }
  emit clicked(true);
}

void RadioButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) Activate();
}

void RadioButton::mouseReleaseEvent(QMouseEvent*) {}
