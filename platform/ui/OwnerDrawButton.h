#pragma once
// The input shared by Button and BitmapButton: the pressed flag that picks the pressed face,
// Enter as a click, and Tab and Shift+Tab as the focus messages to the dialog.
#include <QAbstractButton>

class OwnerDrawButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit OwnerDrawButton(QWidget* parent);

  bool IsPressed() const { return pressed_; }

 protected:
  // True when the focus message goes to the parent dialog's own dialog (the button is the last
  // tab stop of a page inside another window).
  virtual bool FocusMessageGoesUp(bool backward) const = 0;

  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void SetPressed(bool pressed);

  bool pressed_ = false;
};
