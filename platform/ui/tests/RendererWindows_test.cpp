// The video renderer's window side: IVideoWindow and the mixer bitmap of the renderer, and the
// window the window layer makes for it, which draws the frames on the UI thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <atomic>
#include <thread>

#include "platform/dshow/RendererWindow.h"
#include "platform/dshow/testsupport/ClockSource.h"
#include "platform/dshow/tests/DShowTestKit.h"
#include "platform/ui/MemoryDC.h"
#include "platform/ui/RendererWindows.h"
#include "platform/ui/VideoPicture.h"
#include "platform/ui/WindowHandle.h"
#include "platform/ui/testsupport/Probe.h"
#include "platform/win32/WindowStyles.h"

namespace lvtest {
namespace {

// An RGB32 picture in a frame of its own: rows from the bottom, as DirectShow stores RGB.
struct RgbFrame {
  // Takes the pixels row by row from the top, width * height of them, and stores the rows from the
  // last to the first. With 4 x 2 pixels, indices 4 to 7 go into the first 16 bytes and 0 to 3
  // into the next 16. The positive biHeight tells a reader of the header that the picture is
  // bottom-up.
  RgbFrame(LONG width, LONG height, const std::vector<QRgb>& topDownPixels) {
    format.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 32, BI_RGB, DWORD(width * height * 4), 0, 0, 0, 0};
    type.majortype = MEDIATYPE_Video;
    type.subtype = MEDIASUBTYPE_RGB32;
    type.formattype = FORMAT_VideoInfo;
    type.cbFormat = sizeof format;
    // The media type points at this object's own format member. A copy of the object would still
    // point at the header of the one it was copied from, so keep an RgbFrame where it was built.
    type.pbFormat = reinterpret_cast<BYTE*>(&format);
    for (LONG y = height - 1; y >= 0; --y) {
      for (LONG x = 0; x < width; ++x) {
        const QRgb pixel = topDownPixels[std::size_t(y * width + x)];
        // RGB32 is blue, green, red and an unused byte in memory, so kRed is stored as 0, 0, 255,
        // 0.
        bytes.insert(bytes.end(), {BYTE(qBlue(pixel)), BYTE(qGreen(pixel)), BYTE(qRed(pixel)), 0});
      }
    }
  }
  // The frame borrows the type and the bytes, so this object has to outlive whatever reads the
  // frame. The source rectangle is the whole picture.
  VideoFrame Frame() const {
    return {0, &type, {0, 0, format.bmiHeader.biWidth, format.bmiHeader.biHeight}, bytes.data(), LONG(bytes.size()),
            0, 0, false};
  }
  VIDEOINFOHEADER format{};
  AM_MEDIA_TYPE type{};
  std::vector<BYTE> bytes;
};

constexpr QRgb kRed = 0xFFFF0000, kBlue = 0xFF0000FF;

// The drain: records the mouse presses it gets.
class Drain : public QWidget {
 public:
  std::vector<QPoint> presses;

 protected:
  // The position is relative to this widget, which lets a test see whether the forwarding changed
  // the coordinates.
  void mousePressEvent(QMouseEvent* event) override { presses.push_back(event->position().toPoint()); }
};

class RendererWindowsTest : public DShowTest {
 protected:
  // The fixture is built anew for each test, so the factory is installed again even after a test
  // that set it to null. The owner is shown because a child widget counts as visible only while
  // its parents are.
  RendererWindowsTest() {
    InstallRendererWindows();
    owner.resize(300, 200);
    owner.show();
  }
  // Looks the window up again at each call, since tests replace and destroy it. Null means the
  // owner has no such window at the moment.
  VideoWindowWidget* Window() { return owner.findChild<VideoWindowWidget*>(); }
  static void Settle() {
    // More than one pass, because handling one event can post another.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  // Handles UI events between the checks, because the frames are drawn on this thread and would
  // not appear if it merely slept. It gives up after 4000 rounds of at least 5 ms, so after 20
  // seconds or more. The predicate is called once more at the end and must bear being repeated.
  template <class Predicate>
  static bool Until(Predicate done) {
    for (int i = 0; i < 4000 && !done(); ++i) {
      QApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }
  // Asks the factory directly, with no renderer involved, so a test can play the renderer's part
  // itself. The size of 200 x 100 is what the pixel positions in the drawing test are worked out
  // from.
  ComPtr<IRendererWindow> MakeWindow() {
    ComPtr<IRendererWindow> window;
    EXPECT_EQ(GetRendererWindowFactory()(HwndOf(&owner), &window.p()), S_OK);
    window->SetWindowPosition(0, 0, 200, 100);
    window->SetVisible(true);
    return window;
  }

  // A video renderer fed by a clock source in the graph, its window at 80 x 40.
  void ConnectRenderer(ComPtr<IBaseFilter>& renderer, ComPtr<IVideoWindow>& window) {
    ComPtr<IBaseFilter> source =
        Add(ComPtr<IBaseFilter>(ClockSource::Create(PIN_CATEGORY_CAPTURE, 1).get()), u"SOURCE");
    renderer = AddSystem(CLSID_VideoRenderer, u"Renderer");
    // A failed ASSERT leaves only this helper, not the test that called it. Callers therefore
    // check HasFatalFailure before they use the window.
    ASSERT_EQ(graph->ConnectDirect(Pin(source, u"Capture"), Pin(renderer, u"Input"), nullptr), S_OK);
    renderer->QueryInterface(IID_IVideoWindow, window.ppv());
    window->SetWindowPosition(0, 0, 80, 40);
  }

  QWidget owner;
};

TEST_F(RendererWindowsTest, AFrameFromTheStreamingThreadIsDrawnScaledWithTheMixerBitmapBlended) {
  ComPtr<IRendererWindow> window = MakeWindow();
  // 4 x 2: the left half red, the right half blue.
  const RgbFrame frame(4, 2, {kRed, kRed, kBlue, kBlue, kRed, kRed, kBlue, kBlue});
  std::thread streaming([&] { window->OnVideoFrame(frame.Frame()); });
  // The join comes before any event is handled, so OnVideoFrame has to return without waiting for
  // the UI thread; otherwise the test would hang here. It also keeps the frame alive for the whole
  // call.
  streaming.join();
  ASSERT_TRUE(Until([&] { return Window()->PicturesShown() == 1; }));

  // Black in the left quarter, white (the key) elsewhere, at 0.6.
  auto bitmap = std::make_shared<MixerBitmap>();
  bitmap->width = 4, bitmap->height = 1;
  // The four pixels are stretched over a width of 200, 50 columns each. Column 20 is under the
  // black one; columns 60, 140 and 199 are under the key and must show the video unchanged.
  bitmap->pixels = {0x000000, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
  bitmap->alpha = 0.6f;
  bitmap->keyed = true;
  bitmap->key = 0xFFFFFF;
  // No frame follows, so the bitmap has to appear over the picture the window already holds.
  window->SetMixerBitmap(bitmap);
  const QImage drawn = Grab(*Window());
  EXPECT_EQ(drawn.size(), QSize(200, 100));
  // The 4 x 2 frame fills 200 x 100, so red ends and blue begins at column 100. The last pixel,
  // (199, 99), shows that the scaling reaches the corner.
  ExpectColours(drawn, {{60, 50, "#FF0000"}, {140, 50, "#0000FF"}, {199, 99, "#0000FF"}});
  const QRgb blended = drawn.pixel(20, 50);
  // Black at 0.6 leaves 0.4 of the red below it: 255 * 0.4 = 102. The tolerance allows for
  // rounding.
  EXPECT_NEAR(qRed(blended), 102, 2) << "red under black at 0.6";
  EXPECT_EQ(qBlue(blended), 0);
  window->Close();
}

TEST_F(RendererWindowsTest, TheRendererKeepsItsWindowSettingsAndHandsThemToTheWindow) {
  ComPtr<IBaseFilter> renderer = CreateSystem<IBaseFilter>(CLSID_VideoMixingRenderer);
  ComPtr<IVideoWindow> window;
  ASSERT_EQ(renderer->QueryInterface(IID_IVideoWindow, window.ppv()), S_OK);
  Drain drain;
  // The position and the style are set while there is no owner and so no window. The renderer has
  // to remember them and apply them when put_Owner makes the window.
  EXPECT_EQ(window->SetWindowPosition(2, 3, 120, 90), S_OK);
  EXPECT_EQ(window->put_WindowStyle(LONG(WS_CHILD)), S_OK);
  EXPECT_EQ(window->put_Owner(reinterpret_cast<OAHWND>(HwndOf(&owner))), S_OK);
  EXPECT_EQ(window->put_MessageDrain(reinterpret_cast<OAHWND>(HwndOf(&drain))), S_OK);
  EXPECT_EQ(window->put_WindowState(SW_SHOW), S_OK);
  // Changes the left edge alone: (2, 3, 120, 90) becomes (5, 3, 120, 90), both in what the
  // renderer reports and in the geometry of the existing window.
  EXPECT_EQ(window->put_Left(5), S_OK);
  OAHWND read = 0;
  EXPECT_EQ(window->get_Owner(&read), S_OK);
  EXPECT_EQ(read, reinterpret_cast<OAHWND>(HwndOf(&owner)));
  EXPECT_EQ(window->get_MessageDrain(&read), S_OK);
  EXPECT_EQ(read, reinterpret_cast<OAHWND>(HwndOf(&drain)));
  LONG left = 0, top = 0, width = 0, height = 0, style = 0, visible = 0;
  EXPECT_EQ(window->GetWindowPosition(&left, &top, &width, &height), S_OK);
  EXPECT_EQ(std::vector<LONG>({left, top, width, height}), std::vector<LONG>({5, 3, 120, 90}));
  EXPECT_EQ(window->get_WindowStyle(&style), S_OK);
  EXPECT_EQ(style, LONG(WS_CHILD));
  EXPECT_EQ(window->get_Visible(&visible), S_OK);
  // OATRUE is -1, not 1, so the value read must not be compared with a plain true.
  EXPECT_EQ(visible, OATRUE);
  EXPECT_EQ(window->GetWindowPosition(nullptr, &top, &width, &height), E_POINTER);

  ASSERT_NE(Window(), nullptr);
  EXPECT_EQ(Window()->geometry(), QRect(5, 3, 120, 90));
  EXPECT_TRUE(Window()->isVisible());
  // Mouse input on the renderer's window reaches the drain in the window's own coordinates.
  QTest::mousePress(Window(), Qt::LeftButton, {}, QPoint(7, 9));
  EXPECT_EQ(drain.presses, std::vector<QPoint>{QPoint(7, 9)});
  EXPECT_EQ(window->put_Visible(OAFALSE), S_OK);
  EXPECT_FALSE(Window()->isVisible());
  // Only OATRUE and OAFALSE are accepted; another nonzero value does not count as true.
  EXPECT_EQ(window->put_Visible(2), E_INVALIDARG);

  EXPECT_EQ(window->put_Owner(0), S_OK);
  Settle();
  EXPECT_EQ(Window(), nullptr) << "the window goes with its owner";
  // This interface holds a reference on the renderer, so it is dropped before the check that the
  // renderer's last reference goes.
  window.Reset();
  EXPECT_TRUE(ReleaseLast(renderer));
}

TEST_F(RendererWindowsTest, WithoutTheWindowLayerNoOwnerCanBeSet) {
  // With no factory the renderer cannot make a window, and put_Owner reports that as E_FAIL.
  SetRendererWindowFactory(nullptr);
  ComPtr<IBaseFilter> renderer = CreateSystem<IBaseFilter>(CLSID_VideoRenderer);
  ComPtr<IVideoWindow> window;
  ASSERT_EQ(renderer->QueryInterface(IID_IVideoWindow, window.ppv()), S_OK);
  EXPECT_EQ(window->put_Owner(reinterpret_cast<OAHWND>(HwndOf(&owner))), E_FAIL);
  // The factory is back before the mixer is asked for, so the refusal below comes from the kind of
  // renderer and not from the lack of a window layer.
  InstallRendererWindows();
  ComPtr<IVMRMixerBitmap> mixer;
  EXPECT_EQ(renderer->QueryInterface(IID_IVMRMixerBitmap, mixer.ppv()), E_NOINTERFACE) << "only the mixing renderer";
}

TEST_F(RendererWindowsTest, TheMixerCopiesItsBitmapFromTheDeviceContext) {
  ComPtr<IBaseFilter> renderer = CreateSystem<IBaseFilter>(CLSID_VideoMixingRenderer);
  ComPtr<IVMRMixerBitmap> mixer;
  ASSERT_EQ(renderer->QueryInterface(IID_IVMRMixerBitmap, mixer.ppv()), S_OK);
  VMRALPHABITMAP bitmap{};
  EXPECT_EQ(mixer->SetAlphaBitmap(nullptr), E_POINTER);
  bitmap.dwFlags = VMRBITMAP_HDC;
  EXPECT_EQ(mixer->SetAlphaBitmap(&bitmap), E_INVALIDARG) << "no device context";
  {
    MemoryDC context(8, 4);
    // White is also the colour key set below. If the key were ignored, white at 0.6 over black
    // would show as grey 153 in the final check rather than as black.
    context.Bitmap().fill(Qt::white);
    // The source rectangle is in pixels and covers the whole 8 x 4 bitmap. The destination is in
    // fractions of the picture, so 0 to 1 covers all of it.
    bitmap = {VMRBITMAP_HDC | VMRBITMAP_SRCCOLORKEY, context.Handle(), nullptr, {0, 0, 8, 4}, {0, 0, 1, 1}, 0.6f,
              RGB(255, 255, 255)};
    EXPECT_EQ(mixer->SetAlphaBitmap(&bitmap), S_OK);
    VMRALPHABITMAP wrong = bitmap;
    // The right edge of 9 is one pixel past the 8 the bitmap has.
    wrong.rSrc = {0, 0, 9, 4};
    EXPECT_EQ(mixer->SetAlphaBitmap(&wrong), E_INVALIDARG) << "a part outside the bitmap";
    wrong = bitmap;
    wrong.fAlpha = 1.5f;
    EXPECT_EQ(mixer->SetAlphaBitmap(&wrong), E_INVALIDARG);
  }
  // The context is gone; the copy is what the window gets once there is one.
  VMRALPHABITMAP read{};
  EXPECT_EQ(mixer->GetAlphaBitmapParameters(&read), S_OK);
  // Still 0.6 and not 1.5: the refused calls left the accepted bitmap in place.
  EXPECT_FLOAT_EQ(read.fAlpha, 0.6f);
  EXPECT_EQ(read.clrSrcKey, RGB(255, 255, 255));
  EXPECT_EQ(read.hdc, nullptr);
  ComPtr<IVideoWindow> window;
  renderer->QueryInterface(IID_IVideoWindow, window.ppv());
  window->SetWindowPosition(0, 0, 80, 40);
  ASSERT_EQ(window->put_Owner(reinterpret_cast<OAHWND>(HwndOf(&owner))), S_OK);
  window->put_WindowState(SW_SHOW);
  // White is the key: nothing is blended over the black of a window without frames.
  ExpectColours(Grab(*Window()), {{10, 10, "#000000"}});
  window->put_Owner(0);
}

TEST_F(RendererWindowsTest, ReleasingTheWindowWhileFramesArriveIsSafe) {
  ComPtr<IBaseFilter> renderer;
  ComPtr<IVideoWindow> window;
  ConnectRenderer(renderer, window);
  if (HasFatalFailure()) return;
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(window->put_Owner(reinterpret_cast<OAHWND>(HwndOf(&owner))), S_OK);
    window->put_WindowState(SW_SHOW);
    // The graph is started once and keeps running, so the later rounds attach a new window to a
    // stream already under way.
    if (round == 0) {
      ASSERT_EQ(control->Run(), S_OK);
    }
    ASSERT_TRUE(Until([&] { return Window() != nullptr && Window()->PicturesShown() >= 3; })) << "round " << round;
    // A QPointer turns null when its widget is deleted, so the deletion can be checked without
    // touching a dead pointer.
    QPointer<VideoWindowWidget> shown = Window();
    // Frames keep coming on the streaming thread while the window goes.
    ASSERT_EQ(window->put_Owner(0), S_OK);
    Settle();
    EXPECT_TRUE(shown.isNull()) << "round " << round;
  }
  // The renderer goes with a window, on the graph's side.
  ASSERT_EQ(window->put_Owner(reinterpret_cast<OAHWND>(HwndOf(&owner))), S_OK);
  ASSERT_TRUE(Until([&] { return Window() != nullptr && Window()->PicturesShown() >= 1; }));
  // Streaming ends while the renderer still has its window. Then the test's interface and the
  // graph's reference go, so that ReleaseLast can find the last one.
  ASSERT_EQ(control->Stop(), S_OK);
  window.Reset();
  graph->RemoveFilter(renderer);
  EXPECT_TRUE(ReleaseLast(renderer));
  Settle();
  EXPECT_EQ(Window(), nullptr);
}

// Binding the renderer to the owner it has again, as a preview panel does at each relayout, keeps
// the window and its picture: a meter that draws once a second is not left black.
TEST_F(RendererWindowsTest, TheSameOwnerAgainKeepsTheWindowAndItsPicture) {
  ComPtr<IBaseFilter> renderer;
  ComPtr<IVideoWindow> window;
  ConnectRenderer(renderer, window);
  if (HasFatalFailure()) return;
  ASSERT_EQ(window->put_Owner(reinterpret_cast<OAHWND>(HwndOf(&owner))), S_OK);
  window->put_WindowState(SW_SHOW);
  ASSERT_EQ(control->Run(), S_OK);
  ASSERT_TRUE(Until([&] { return Window() != nullptr && Window()->PicturesShown() >= 1; }));
  // With the graph stopped no new frame can fill a black window, so a picture found later must be
  // the one that was kept.
  ASSERT_EQ(control->Stop(), S_OK);
  QPointer<VideoWindowWidget> shown = Window();
  ASSERT_EQ(window->put_Owner(reinterpret_cast<OAHWND>(HwndOf(&owner))), S_OK);
  window->SetWindowPosition(0, 0, 60, 30);
  Settle();
  ASSERT_FALSE(shown.isNull());
  // The same widget, not a new one at the same place.
  EXPECT_EQ(Window(), shown.data());
  EXPECT_FALSE(shown->Picture().isNull());
  EXPECT_EQ(shown->geometry(), QRect(0, 0, 60, 30));
  // Another owner takes a window of its own; the first one's goes.
  QWidget other;
  ASSERT_EQ(window->put_Owner(reinterpret_cast<OAHWND>(HwndOf(&other))), S_OK);
  Settle();
  EXPECT_TRUE(shown.isNull());
  EXPECT_NE(other.findChild<VideoWindowWidget*>(), nullptr);
  // Detaches the renderer while the second owner still exists; that widget is destroyed at the end
  // of the test.
  ASSERT_EQ(window->put_Owner(0), S_OK);
  window.Reset();
  graph->RemoveFilter(renderer);
  EXPECT_TRUE(ReleaseLast(renderer));
}

struct PictureCase {
  const char* name;
  GUID subtype;
  LONG height;  // negative: top-down RGB
  std::vector<BYTE> bytes;
  QRgb topLeft, bottomRight;
};

TEST(FramePictureTest, ConvertsTheFormatsTheRenderersGet) {
  // 2 x 2 pictures, the top row red and the bottom row blue where the format lets it be said so.
  const BYTE y_red = 81, u_red = 90, v_red = 240, y_blue = 41, u_blue = 240, v_blue = 110;
  // The RGB24 rows hold 2 * 3 = 6 bytes and are padded to 8, a multiple of 4. YUY2 shares one U
  // and one V between two neighbouring pixels. I420 has four Y bytes but a single U and V for the
  // whole 2 x 2 picture, so it cannot hold both colours and is red at both corners.
  const PictureCase cases[] = {
      {"RGB32 bottom-up", MEDIASUBTYPE_RGB32, 2, {255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 0, 0, 0, 255, 0}, kRed, kBlue},
      {"RGB32 top-down", MEDIASUBTYPE_RGB32, -2, {0, 0, 255, 0, 0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0}, kRed, kBlue},
      {"RGB24 padded rows", MEDIASUBTYPE_RGB24, 2, {255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0}, kRed, kBlue},
      {"YUY2", MEDIASUBTYPE_YUY2, 2, {y_red, u_red, y_red, v_red, y_blue, u_blue, y_blue, v_blue}, kRed, kBlue},
      {"I420", MEDIASUBTYPE_I420, 2, {y_red, y_red, y_red, y_red, u_red, v_red}, kRed, kRed}};
  for (const PictureCase& c : cases) {
    // Only the width and the height are filled in; the bit count and the compression stay 0. The
    // conversion therefore has to take the pixel format from the subtype.
    VIDEOINFOHEADER format{};
    format.bmiHeader.biWidth = 2;
    format.bmiHeader.biHeight = c.height;
    AM_MEDIA_TYPE type{MEDIATYPE_Video, c.subtype, TRUE, FALSE, 0, FORMAT_VideoInfo, nullptr, sizeof format,
                       reinterpret_cast<BYTE*>(&format)};
    const VideoFrame frame{0, &type, {0, 0, 2, 2}, c.bytes.data(), LONG(c.bytes.size()), 0, 0, false};
    const QImage picture = FramePicture(frame);
    // An ASSERT, because reading pixels from a null or smaller picture below would be invalid.
    ASSERT_EQ(picture.size(), QSize(2, 2)) << c.name;
    for (const auto& [x, y, expected] : {std::tuple{0, 0, c.topLeft}, std::tuple{1, 1, c.bottomRight}}) {
      const QRgb pixel = picture.pixel(x, y);
      // The tolerance of 8 is for the YUV cases, whose conversion to RGB rounds.
      EXPECT_NEAR(qRed(pixel), qRed(expected), 8) << c.name;
      EXPECT_NEAR(qGreen(pixel), qGreen(expected), 8) << c.name;
      EXPECT_NEAR(qBlue(pixel), qBlue(expected), 8) << c.name;
    }
    VideoFrame part = frame;
    // Right and bottom are exclusive, so (1, 1, 2, 2) is the single bottom right pixel.
    part.source = {1, 1, 2, 2};
    EXPECT_EQ(FramePicture(part).size(), QSize(1, 1)) << "the source rectangle's part: " << c.name;
    VideoFrame shortFrame = frame;
    // One byte fewer than the picture needs must give a null image, not a partly filled one. Only
    // the stated length changes; the buffer itself stays whole.
    shortFrame.length -= 1;
    EXPECT_TRUE(FramePicture(shortFrame).isNull()) << "a short sample: " << c.name;
  }
}

}  // namespace
}  // namespace lvtest
