#pragma once
// The window layer's side of the video renderers' windows (platform/dshow/RendererWindow.h): a
// child of the owner that draws the latest frame scaled to its size with the mixer bitmap
// blended over it, and hands its mouse input to the message drain. Frames are copied on the
// streaming thread and drawn on the UI thread; at most one waits at a time, newer ones replace it.
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "platform/dshow/RendererWindow.h"

// Installs the factory for the renderers; idempotent.
void InstallRendererWindows();

class VideoWindowWidget : public QWidget {
  Q_OBJECT

 public:
  explicit VideoWindowWidget(QWidget* owner);

  void ShowPicture(QImage picture);
  void SetMixerBitmap(std::shared_ptr<const MixerBitmap> bitmap);
  void SetDrain(QWidget* drain) { drain_ = drain; }

  // The last picture taken, at the frame's size; how many were taken.
  const QImage& Picture() const { return picture_; }
  int PicturesShown() const { return shown_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void Forward(QMouseEvent* event);

  QImage picture_;
  int shown_ = 0;
  QImage overlay_;  // premultiplied, the key transparent
  NORMALIZEDRECT overlayPlace_{0, 0, 1, 1};
  QPointer<QWidget> drain_;
};
