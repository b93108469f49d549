#pragma once
// A combo box on the dark field colour without a frame, a light arrow in its right 19 pixels
// and #626262 behind the highlighted list item.
#include <QComboBox>

class ComboBoxBorderless : public QComboBox {
  Q_OBJECT

 public:
  explicit ComboBoxBorderless(QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
