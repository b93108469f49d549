#pragma once
// Drops the mouse input the application receives while it lives: clicks made while a long
// operation runs on the UI thread are not acted on once it ends.
#include <QObject>

class MouseInputBlocker : public QObject {
 public:
  MouseInputBlocker();
  ~MouseInputBlocker() override;
  MouseInputBlocker(const MouseInputBlocker&) = delete;
  MouseInputBlocker& operator=(const MouseInputBlocker&) = delete;

  // Takes the input waiting for the application now and drops its mouse part.
  void DropPending();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
