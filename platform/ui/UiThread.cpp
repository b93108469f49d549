#include "platform/ui/UiThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "platform/ui/Dialog.h"

bool IsUiThread() {
  return QCoreApplication::instance() != nullptr && QThread::currentThread() == QCoreApplication::instance()->thread();
}

void PostCall(QObject* target, std::function<void()> call) {
  // A queued call is an event in the target thread's queue: one thread's posts keep their order.
  QMetaObject::invokeMethod(target, std::move(call), Qt::QueuedConnection);
}

BOOL PostMessage(QWidget* target, UINT message, WPARAM wParam, LPARAM lParam) {
  if (target == nullptr) return FALSE;
  PostCall(target, [target, message, wParam, lParam] {
    if (auto* dialog = qobject_cast<Dialog*>(target)) dialog->OnMessage(message, wParam, lParam);
  });
  return TRUE;
}
