/*
 * Gives each video renderer a window made of two halves: a reference-counted sink that takes the
 * renderer's calls, and a widget that does the drawing. A frame is converted to an image on the
 * calling thread, parked in a single slot under the lock, and fetched from there by a call on the
 * UI thread. Position, visibility, drain, overlay and closing go through OnUi without using the
 * slot. The widget belongs to its owner window and may go before the sink, so the sink tests its
 * pointer before each use.
 */
#include "platform/ui/RendererWindows.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/com/ComObjectBase.h"
#include "platform/com/ComPtr.h"
#include "platform/ui/UiThread.h"
#include "platform/ui/VideoPicture.h"
#include "platform/ui/WindowHandle.h"

namespace {

// The renderer's side of one window. The widget is touched only on the UI thread; calls from
// other threads are posted to the application, each holding a reference on this object.
class RendererWindowSink final : public ComObjectBase, public IRendererWindow {
 public:
  static ComPtr<RendererWindowSink> Create(QWidget* owner) {
    ComPtr<RendererWindowSink> sink;
    sink.Attach(new RendererWindowSink(owner));
    return sink;
  }
  LV_DELEGATING_UNKNOWN

  void OnVideoFrame(const VideoFrame& frame) override {
    // The conversion runs before the lock is taken, so the UI thread never waits for it. A frame
    // that can't be read gives a null image and leaves the previous picture on the window.
    QImage picture = FramePicture(frame);
    if (picture.isNull()) return;
    std::lock_guard<std::mutex> lock(lock_);
    if (closed_) return;
    const bool waiting = !pending_.isNull();
    pending_ = std::move(picture);
    if (waiting) return;  // the posted call takes the newest
    OnUi([this] {
      QImage next;
      {
        std::lock_guard<std::mutex> lock(lock_);
        next = std::move(pending_);
        // The slot must read as null once it is emptied: a frame found there means a call is
        // already posted, so a leftover would keep later frames from being posted.
        pending_ = QImage();
      }
      if (widget_ && !next.isNull()) widget_->ShowPicture(std::move(next));
    });
  }

  HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override {
    OnUi([this, left, top, width, height] {
      if (widget_) widget_->setGeometry(left, top, width, height);
    });
    return S_OK;
  }
  HRESULT SetVisible(bool visible) override {
    OnUi([this, visible] {
      if (widget_) widget_->setVisible(visible);
    });
    return S_OK;
  }
  HRESULT SetMessageDrain(HWND drain) override {
    OnUi([this, drain] {
      if (widget_) widget_->SetDrain(WidgetOf(drain));
    });
    return S_OK;
  }
  HRESULT SetMixerBitmap(std::shared_ptr<const MixerBitmap> bitmap) override {
    OnUi([this, bitmap] {
      if (widget_) widget_->SetMixerBitmap(bitmap);
    });
    return S_OK;
  }
  void Close() override {
    {
      // The flag is set under the frame lock, so a frame that comes later is dropped before it is
      // parked. Calls that run after the deletion find widget_ null and do nothing.
      std::lock_guard<std::mutex> lock(lock_);
      closed_ = true;
    }
    OnUi([this] {
      delete widget_.data();
      widget_ = nullptr;
    });
  }

 protected:
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IRendererWindow) return GetInterface(static_cast<IRendererWindow*>(this), ppv);
    if (riid == IID_IVideoFrameSink) return GetInterface(static_cast<IVideoFrameSink*>(this), ppv);
    return ComObjectBase::NonDelegatingQueryInterface(riid, ppv);
  }

 private:
  explicit RendererWindowSink(QWidget* owner) : ComObjectBase(nullptr), widget_(new VideoWindowWidget(owner)) {}
  ~RendererWindowSink() override {
    // The last reference may go on any thread; the widget goes on the UI thread.
    if (widget_ && IsUiThread()) delete widget_.data();
  }

  // Runs the call now on the UI thread, else posts it there.
  void OnUi(std::function<void()> call) {
    if (IsUiThread()) {
      call();
      return;
    }
    // The callers' lambdas capture a bare this, so the reference must travel with the queued call
    // to keep the sink alive until it has run.
    ComPtr<RendererWindowSink> self(this);
    PostCall(QCoreApplication::instance(), [self, call = std::move(call)] { call(); });
  }

  QPointer<VideoWindowWidget> widget_;  // the UI thread's
  std::mutex lock_;
  QImage pending_;
  bool closed_ = false;
};

// After the first check the output is null on every failure. The UI thread is required because the
// sink's constructor creates the widget. Detach hands the reference to the caller.
HRESULT MakeRendererWindow(HWND owner, IRendererWindow** window) {
  if (!window) return E_POINTER;
  *window = nullptr;
  if (!owner) return E_INVALIDARG;
  if (!IsUiThread()) return E_UNEXPECTED;
  *window = RendererWindowSink::Create(WidgetOf(owner)).Detach();
  return S_OK;
}

}  // namespace

void InstallRendererWindows() { SetRendererWindowFactory(&MakeRendererWindow); }

VideoWindowWidget::VideoWindowWidget(QWidget* owner) : QWidget(owner) {
  // paintEvent covers the whole widget, with the picture or with black, so Qt needn't erase the
  // background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking Qt reports moves only while a button is down, and the drain would miss the
  // others.
  setMouseTracking(true);
  hide();
}

void VideoWindowWidget::ShowPicture(QImage picture) {
  picture_ = std::move(picture);
  ++shown_;
  update();
}

// The blend is prepared once here, not at each paint. A null or empty bitmap removes the overlay.
void VideoWindowWidget::SetMixerBitmap(std::shared_ptr<const MixerBitmap> bitmap) {
  overlay_ = QImage();
  if (bitmap && bitmap->width > 0 && bitmap->height > 0) {
    overlay_ = QImage(bitmap->width, bitmap->height, QImage::Format_ARGB32_Premultiplied);
    // An alpha of 0.5 gives 127.5, rounded to 128; values outside 0 to 1 are clamped.
    const int alpha = std::clamp(int(std::lround(bitmap->alpha * 255.0f)), 0, 255);
    for (int y = 0; y < bitmap->height; ++y) {
      auto* out = reinterpret_cast<QRgb*>(overlay_.scanLine(y));
      const DWORD* in = bitmap->pixels.data() + std::size_t(y) * std::size_t(bitmap->width);
      for (int x = 0; x < bitmap->width; ++x) {
        // The top byte of a source pixel is dropped, and the bitmap's one alpha takes its place:
        // white at alpha 128 is stored as 128 in all four channels.
        const DWORD rgb = in[x] & 0xFFFFFF;
        out[x] = bitmap->keyed && rgb == bitmap->key
                     ? 0
                     : qPremultiply(qRgba(qRed(rgb), qGreen(rgb), qBlue(rgb), alpha));
      }
    }
    overlayPlace_ = bitmap->destination;
    // A bitmap all of the key blends nothing: no need to draw it.
    const QRgb* all = reinterpret_cast<const QRgb*>(overlay_.constBits());
    if (std::all_of(all, all + std::size_t(overlay_.width()) * std::size_t(overlay_.height()),
                    [](QRgb pixel) { return pixel == 0; }))
      overlay_ = QImage();
  }
  update();
}

void VideoWindowWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (picture_.isNull()) {
    painter.fillRect(rect(), Qt::black);
  } else {
    painter.drawImage(rect(), picture_);
  }
  if (!overlay_.isNull()) {
    // The place is kept as fractions of the window, so it follows a resize: left 0.25 and right
    // 0.75 in a window 640 wide give x 160 and width 320.
    const QRectF place(overlayPlace_.left * width(), overlayPlace_.top * height(),
                       (overlayPlace_.right - overlayPlace_.left) * width(),
                       (overlayPlace_.bottom - overlayPlace_.top) * height());
    painter.drawImage(place, overlay_);
  }
}

// Sends the drain a copy at once, with the position still relative to this widget. A drain that
// was destroyed reads as null, and the input is then dropped.
void VideoWindowWidget::Forward(QMouseEvent* event) {
  if (!drain_) return;
  QMouseEvent copy(event->type(), event->position(), event->scenePosition(), event->globalPosition(), event->button(),
                   event->buttons(), event->modifiers());
  QCoreApplication::sendEvent(drain_, &copy);
}

void VideoWindowWidget::mousePressEvent(QMouseEvent* event) { Forward(event); }
void VideoWindowWidget::mouseMoveEvent(QMouseEvent* event) { Forward(event); }
void VideoWindowWidget::mouseReleaseEvent(QMouseEvent* event) { Forward(event); }
void VideoWindowWidget::mouseDoubleClickEvent(QMouseEvent* event) { Forward(event); }
