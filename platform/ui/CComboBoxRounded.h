#pragma once
// A combo box in a rounded #606060 frame with a #606060 arrow block; the corners outside the
// frame take the dark field colour (dark surround) or the panel colour.
#include <QComboBox>

class CComboBoxRounded : public QComboBox {
  Q_OBJECT

 public:
  explicit CComboBoxRounded(QWidget* parent = nullptr, bool dark_surround = false);

  void SetDarkSurround(bool dark_surround);

  // The selection field is 14 pixels high.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool dark_surround_;
};
