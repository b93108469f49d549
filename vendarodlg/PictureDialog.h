#pragma once
// The common part of the splash screen and the About box: bitmap 245 composed over the screen it
// covers (blended at 32 bits per pixel, as it is otherwise), centred on the screen, with the
// program's version and copyright from its version block.
#include <QImage>

#include "platform/ui/Dialog.h"

// What GetObject tells of a bitmap.
struct PictureInfo {
  int width;
  int height;
  int bytesPerLine;
  int bitsPerPixel;
};

class PictureDialog : public Dialog {
  Q_OBJECT

 public:
  // The screen area the dialog will cover, taken while the dialog is hidden; stores the
  // dialog's position, centred on the screen.
  QImage CaptureScreenBehind();

  const QImage& Composed() const { return composed_; }
  const PictureInfo& Info() const { return info_; }
  QPoint Position() const { return position_; }

 protected:
  explicit PictureDialog(const DialogTemplate& dialog);

  // Composes the picture, moves the dialog over the captured area, cuts the soft edges off on
  // a display that is not at 32 bits per pixel, and places the two texts; once, before the
  // dialog first shows.
  virtual void OnInitDialog();
  // Puts the version and copyright texts into their controls.
  virtual void SetTexts(const std::u16string& version, const std::u16string& copyright) = 0;

  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage composed_;
  PictureInfo info_{};
  QPoint position_;
  bool initialised_ = false;
};

// The controls of both dialogs' texts.
constexpr int kVersionText = 1155, kCopyrightText = 1157;
