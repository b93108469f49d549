#pragma once
// A check box drawn from bitmaps 218-221 (or two of the caller's) with its own check state.
// Double clicks count as two clicks (Qt hands a double click to mousePressEvent). A toggle by
// the user emits clicked().
#include <QAbstractButton>

class CheckBox : public QAbstractButton {
  Q_OBJECT

 public:
  explicit CheckBox(QWidget* parent = nullptr);

  // The two bitmaps are then drawn at the top-left corner with the caption over the whole
  // control and no focus rectangle.
  void SetBitmaps(int checked, int unchecked);
  // BS_LEFTTEXT: the box at the right edge.
  void SetLeftText(bool left_text);

  // BM_GETCHECK and BM_SETCHECK (1 checks, anything else unchecks).
  int GetCheck() const { return checked_ ? 1 : 0; }
  void SetCheck(int check);

 protected:
  virtual int BoxBitmap() const;
  // What a click or Space does: a check box toggles.
  virtual void Activate();

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  bool mouse_pressed_ = false;
  bool checked_ = false;
  bool own_bitmaps_ = false;
  int checked_bitmap_ = 0;
  int unchecked_bitmap_ = 0;
  bool left_text_ = false;
};
