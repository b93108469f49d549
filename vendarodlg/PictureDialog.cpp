#include "vendarodlg/PictureDialog.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "platform/ui/Bitmaps.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "vendarodlg/PictureBlend.h"
#include "vendarodlg/VersionBlock.h"

namespace {
constexpr int kPicture = 245;
// What stays of the picture where its soft edges cannot be blended.
const QRegion kHardEdges(QRect(QPoint(7, 2), QPoint(576 - 1, 269 - 1)));
}  // namespace

PictureDialog::PictureDialog(const DialogTemplate& dialog) {
  Create(dialog);
  setWindowFlag(Qt::FramelessWindowHint);
}

QImage PictureDialog::CaptureScreenBehind() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QSize size = screen ? screen->geometry().size() : QSize();
  position_ = QPoint((size.width() - info_.width) / 2, (size.height() - info_.height) / 2);
  // At the first show the window is not on the screen yet (it is mapped after its show event);
  // later, it is taken off the screen for the grab.
  const bool shown = isVisible() && testAttribute(Qt::WA_Mapped);
  if (shown) hide();
  const QImage area = GrabScreenArea(
      RECT{position_.x(), position_.y(), position_.x() + info_.width, position_.y() + info_.height});
  if (shown) show();
  return area;
}

void PictureDialog::OnInitDialog() {
  const std::u16string copyright = ReadVersionString(u"LegalCopyright");
  const std::u16string version = ReadVersionString(u"ProductVersion");
  const int bitsPerPixel = GetScreenBitsPerPixel();
  const QImage picture = DevicePicture(LoadBitmapResource(kPicture), bitsPerPixel);
  info_ = {picture.width(), picture.height(), int(picture.bytesPerLine()), picture.depth()};
  composed_ = BlendOverScreen(picture, CaptureScreenBehind(), bitsPerPixel);
  setGeometry(QRect(position_, picture.size()));
  if (bitsPerPixel != 32) SetWindowRgn(this, kHardEdges);
  GetDlgItem(kVersionText)->setGeometry(27, 106, 140, 13);
  GetDlgItem(kCopyrightText)->setGeometry(64, 218, 400, 45);
  SetTexts(version, copyright);
}

void PictureDialog::showEvent(QShowEvent* event) {
  if (!initialised_) {
    initialised_ = true;
    OnInitDialog();
  }
  Dialog::showEvent(event);
}

void PictureDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The window shows the colour bytes as they are: the alpha byte is no part of the display.
  const QImage shown = composed_.format() == QImage::Format_ARGB32
                           ? QImage(composed_.constBits(), composed_.width(), composed_.height(),
                                    composed_.bytesPerLine(), QImage::Format_RGB32)
                           : composed_;
  painter.drawImage(0, 0, shown);
}
