// The splash screen's picture over a coloured background on a real X screen (Xvfb), at the depth
// LV_SCREEN_BITS names: blended at 32 bits per pixel, shown as it is and clipped to
// (7, 2)-(576, 269) at 16.
#include <gtest/gtest.h>

#include <QScreen>
#include <QTest>
#include <cstdlib>

#include "platform/ui/Bitmaps.h"
#include "platform/ui/Screen.h"
#include "vendarodlg/DialogSplash.h"
#include "vendarodlg/PictureBlend.h"

namespace {

constexpr QRgb kBackground = qRgb(0xE0, 0x20, 0xA0);

class PictureScreenTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* bits = std::getenv("LV_SCREEN_BITS");
    ASSERT_NE(bits, nullptr) << "run under Xvfb with LV_SCREEN_BITS set";
    expected_ = std::atoi(bits);
    ASSERT_EQ(GetScreenBitsPerPixel(), expected_);
    background_.setWindowFlag(Qt::FramelessWindowHint);
    background_.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(kBackground));
    background_.setPalette(palette);
    background_.setGeometry(background_.screen()->geometry());
    background_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&background_));
    QTest::qWait(200);
  }

  // The screen's pixel at a point of the splash, in the display's own layout.
  static QRgb ScreenPixel(const DialogSplash& splash, QPoint at) {
    const QPoint global = splash.pos() + at;
    const QImage pixel = GrabScreenArea(RECT{global.x(), global.y(), global.x() + 1, global.y() + 1});
    return pixel.convertToFormat(QImage::Format_RGB32).pixel(0, 0) & 0xFFFFFF;
  }
  // A colour as the display at this depth shows it.
  QRgb OnDisplay(QRgb colour) const {
    QImage one(1, 1, QImage::Format_RGB32);
    one.setPixel(0, 0, colour);
    return DevicePicture(one, expected_).convertToFormat(QImage::Format_RGB32).pixel(0, 0) & 0xFFFFFF;
  }

  int expected_ = 0;
  QWidget background_;
};

TEST_F(PictureScreenTest, TheSplashIsBlendedOnlyAt32BitsAndClippedOtherwise) {
  DialogSplash splash;
  splash.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
  QTest::qWait(200);
  const QImage picture = LoadBitmapResource(245);
  const QSize screen = splash.screen()->geometry().size();
  EXPECT_EQ(splash.Position(), QPoint((screen.width() - 584) / 2, (screen.height() - 282) / 2));
  EXPECT_EQ(splash.Info().bitsPerPixel, expected_);
  const QPoint lens(490, 150), shadow(579, 150), corner(2, 1);
  ASSERT_LT(qAlpha(picture.pixel(lens)), 255);
  ASSERT_GT(qAlpha(picture.pixel(lens)), 0);
  ASSERT_GT(qAlpha(picture.pixel(shadow)), 0);
  if (expected_ == 16) {
    EXPECT_EQ(splash.Composed(), DevicePicture(picture, 16));
    EXPECT_EQ(splash.mask(), QRegion(QRect(QPoint(7, 2), QPoint(575, 268))));
    // The lens shows the picture's own colour; outside the region the background shows.
    EXPECT_EQ(ScreenPixel(splash, lens), OnDisplay(picture.pixel(lens)));
    EXPECT_EQ(ScreenPixel(splash, shadow), OnDisplay(kBackground));
    EXPECT_EQ(ScreenPixel(splash, corner), OnDisplay(kBackground));
  } else {
    EXPECT_TRUE(splash.mask().isEmpty());
    for (const QPoint at : {lens, shadow, corner}) {
      SCOPED_TRACE(at.x());
      QImage one(1, 1, QImage::Format_ARGB32);
      one.setPixel(0, 0, picture.pixel(at));
      QImage behind(1, 1, QImage::Format_RGB32);
      behind.setPixel(0, 0, kBackground);
      const QRgb blended = BlendOverScreen(one, behind, 32).pixel(0, 0) & 0xFFFFFF;
      EXPECT_EQ(splash.Composed().pixel(at) & 0xFFFFFF, blended);
      EXPECT_EQ(ScreenPixel(splash, at), blended);
    }
  }
  splash.EndDialog(IDOK);
}

}  // namespace
