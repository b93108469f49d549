#pragma once
// A static text on the dialog's background colour in #CCCCCC (#606060 disabled); the total
// bit-rate figures (1159, 1169, 1323, 1330) are right-aligned and centred vertically.
#include <QLabel>

class CCustomStaticText : public QLabel {
  Q_OBJECT

 public:
  explicit CCustomStaticText(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
