/*
 * An application-wide event filter, installed for the object's lifetime, that swallows mouse
 * button, move and wheel events.
 */
#include "platform/ui/MouseInputBlocker.h"

#include <QCoreApplication>
#include <QEvent>

MouseInputBlocker::MouseInputBlocker() { QCoreApplication::instance()->installEventFilter(this); }

MouseInputBlocker::~MouseInputBlocker() { QCoreApplication::instance()->removeEventFilter(this); }

// Other waiting events are still delivered here, so their handlers run inside this call.
void MouseInputBlocker::DropPending() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

bool MouseInputBlocker::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
      return true;
    default:
      return false;
  }
}
