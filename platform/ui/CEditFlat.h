#pragma once
// An edit field on the dark field colour inside a rounded #606060 frame (on by default). The
// edit itself is a single-line QLineEdit or, for multi-line edits, a QPlainTextEdit; Ctrl+A
// selects all of it.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

class CEditFlat : public QWidget {
  Q_OBJECT

 public:
  explicit CEditFlat(QWidget* parent = nullptr, bool multi_line = false);

  void SetFlatFrame(bool on);

  // Exactly one of the two is set.
  QLineEdit* LineEdit() const { return line_; }
  QPlainTextEdit* TextEdit() const { return text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLineEdit* line_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
  bool flat_frame_ = true;
};
