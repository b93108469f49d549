/*
 * Holds the window in a QPointer, so it reads as null once Qt destroys it.
 */
#include "platform/ui/MainWindow.h"

#include <QPointer>

namespace {
QPointer<QWidget>& MainWindowSlot() {
  static QPointer<QWidget> window;
  return window;
}
}  // namespace

void SetMainWindow(QWidget* window) { MainWindowSlot() = window; }

QWidget* GetMainWindow() { return MainWindowSlot(); }
