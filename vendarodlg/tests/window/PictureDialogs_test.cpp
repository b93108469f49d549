// The splash screen, the About box and the credits, offscreen: the blend rules as tables, the
// texts from the program's version block, the splash's own timer, the About box's click.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <array>

#include "platform/ui/CEditFlat.h"
#include "platform/ui/CMultiColorStatic.h"
#include "platform/ui/QtText.h"
#include "vendarodlg/DialogAbout.h"
#include "vendarodlg/DialogCredits.h"
#include "vendarodlg/DialogSplash.h"
#include "vendarodlg/PictureBlend.h"
#include "vendarodlg/VersionBlock.h"

LV_PROGRAM_VERSION_BLOCK(u"Picture dialogs test");

namespace {

using Pixel = std::array<BYTE, 4>;  // blue, green, red, alpha

// The blended pixel keeps the picture's alpha; the screen's alpha of 255 never enters the expected
// result.
struct BlendCase {
  const char* name;
  Pixel picture;
  Pixel screen;
  Pixel blended;
};

TEST(PictureBlendTest, BlendPixel32) {
  // At alpha 1 white over black gives 255 x 1 / 255 = 1. At alpha 254 black over white gives 255 x
  // 1 / 255 = 1 from the screen's share.
  const BlendCase cases[] = {
      {"opaque keeps the picture", {10, 20, 30, 255}, {200, 100, 50, 255}, {10, 20, 30, 255}},
      {"transparent takes the screen's colours", {10, 20, 30, 0}, {200, 100, 50, 255}, {200, 100, 50, 0}},
      // 100 x 128 / 255 = 50.2 and 200 x 127 / 255 = 99.6: 50 + 99, not the rounded 150.
      {"half, each quotient truncated", {100, 255, 0, 128}, {200, 0, 255, 255}, {149, 128, 127, 128}},
      {"half of black over white", {0, 0, 0, 128}, {255, 255, 255, 255}, {127, 127, 127, 128}},
      {"alpha 1", {255, 255, 255, 1}, {0, 0, 0, 255}, {1, 1, 1, 1}},
      {"alpha 254 over white", {0, 0, 0, 254}, {255, 255, 255, 255}, {1, 1, 1, 254}},
  };
  for (const BlendCase& c : cases) {
    SCOPED_TRACE(c.name);
    // BlendPixel32 writes its result over the picture's pixel, so it works on a copy of the
    // constant case.
    Pixel picture = c.picture;
    BlendPixel32(picture.data(), c.screen.data());
    EXPECT_EQ(picture, c.blended);
  }
}

TEST(PictureBlendTest, BlendPixel16LeavesThePictureAsItIs) {
  // The 16-bit picture has no alpha: whatever its bits and the screen's, the pixel stays.
  const std::array<std::array<BYTE, 2>, 3> pictures = {{{0xFF, 0xFF}, {0x00, 0x00}, {0x80, 0x80}}};
  for (const auto& original : pictures) {
    auto picture = original;
    const std::array<BYTE, 2> screen = {0x1F, 0xF8};
    BlendPixel16(picture.data(), screen.data());
    EXPECT_EQ(picture, original);
  }
}

TEST(PictureBlendTest, TheWholePictureBlendsAt32AndStaysAt16AndOtherDepths) {
  QImage picture(3, 1, QImage::Format_ARGB32);
  picture.setPixel(0, 0, qRgba(10, 20, 30, 255));
  picture.setPixel(1, 0, qRgba(10, 20, 30, 0));
  // qRgba takes red, green, blue, the reverse of the byte order in the table above. Over the
  // screen colour this is the same "half" case: red 255 x 127 / 255 = 127, green 128, blue 50 + 99
  // = 149.
  picture.setPixel(2, 0, qRgba(0, 255, 100, 128));
  QImage screen(3, 1, QImage::Format_RGB32);
  screen.fill(qRgb(255, 0, 200));
  const QImage at32 = BlendOverScreen(DevicePicture(picture, 32), screen, 32);
  // The mask drops the top byte, so only the colours are compared.
  EXPECT_EQ(at32.pixel(0, 0) & 0xFFFFFF, qRgb(10, 20, 30) & 0xFFFFFF);
  EXPECT_EQ(at32.pixel(1, 0) & 0xFFFFFF, qRgb(255, 0, 200) & 0xFFFFFF);
  EXPECT_EQ(at32.pixel(2, 0) & 0xFFFFFF, qRgb(127, 128, 149) & 0xFFFFFF);
  for (int depth : {16, 8}) {
    SCOPED_TRACE(depth);
    const QImage device = DevicePicture(picture, depth);
    // The expected image is the device picture, already brought to this depth, and not the source
    // picture.
    EXPECT_EQ(BlendOverScreen(device, screen, depth), device);
  }
  // A screen smaller than the picture counts as black beyond its edge.
  EXPECT_EQ(BlendOverScreen(DevicePicture(picture, 32), QImage(), 32).pixel(1, 0) & 0xFFFFFF, 0u);
}

TEST(PictureDialogsTest, TheSplashShowsTheVersionBlockAndClosesByItsTimer) {
  DialogSplash splash;
  bool timerSet = false;
  QString version, copyright;
  // Runs once DoModal's loop is going, while the labels and the close timer are still there to be
  // looked at.
  QTimer::singleShot(0, [&] {
    version = qobject_cast<QLabel*>(splash.GetDlgItem(kVersionText))->text();
    copyright = qobject_cast<QLabel*>(splash.GetDlgItem(kCopyrightText))->text();
    for (QTimer* timer : splash.findChildren<QTimer*>())
      timerSet = timerSet || (timer->isActive() && timer->interval() == 2000);
  });
  // A guard that fails the test instead of hanging it; the splash must close long before.
  QTimer::singleShot(60000, &splash, [&] { splash.EndDialog(IDCANCEL); });
  // The result tells who closed the splash: its own timer gives IDOK, the guard gives IDCANCEL.
  EXPECT_EQ(splash.DoModal(), IDOK);
  EXPECT_TRUE(timerSet);
  EXPECT_EQ(version, "3.1.0.8703");
  EXPECT_EQ(copyright, ToQString(kLegalCopyright));
  EXPECT_EQ(splash.GetDlgItem(kVersionText)->geometry(), QRect(27, 106, 140, 13));
  EXPECT_EQ(splash.GetDlgItem(kCopyrightText)->geometry(), QRect(64, 218, 400, 45));
  EXPECT_EQ(splash.size(), QSize(584, 282));
}

TEST(PictureDialogsTest, OnlyTimerOneEndsTheSplash) {
  DialogSplash splash;
  splash.show();
  // The messages are handed over directly, so the test does not wait for a timer. A foreign id
  // must leave the window open.
  splash.OnMessage(WM_TIMER, 2, 0);
  EXPECT_TRUE(splash.isVisible());
  splash.OnMessage(WM_TIMER, DialogSplash::kCloseTimer, 0);
  EXPECT_FALSE(splash.isVisible());
  EXPECT_EQ(splash.result(), IDOK);
}

// The About box holds these texts in CMultiColorStatic controls, whose text is a list of items;
// the splash uses plain labels under the same ids.
std::u16string FirstRun(const Dialog& dialog, int id) {
  return qobject_cast<CMultiColorStatic*>(dialog.GetDlgItem(id))->GetItem(0).text;
}

TEST(PictureDialogsTest, AClickOnTheAboutBoxClosesIt) {
  DialogAbout about;
  about.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
  EXPECT_EQ(FirstRun(about, kVersionText), u"3.1.0.8703");
  EXPECT_EQ(FirstRun(about, kCopyrightText), kLegalCopyright);
  // The right button goes first because the left click closes the box.
  QTest::mouseClick(&about, Qt::RightButton, {}, QPoint(300, 40));
  EXPECT_TRUE(about.isVisible());
  QTest::mouseClick(&about, Qt::LeftButton, {}, QPoint(300, 40));
  EXPECT_FALSE(about.isVisible());
  EXPECT_EQ(about.result(), IDOK);
}

TEST(PictureDialogsTest, CreditsShowsTheCreditsTextAndLeavesTheAboutBoxOpen) {
  DialogAbout about;
  about.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
  QString shown, caption;
  // Queued before the click, since the credits dialog blocks inside it. If another window is
  // modal, both strings stay empty.
  QTimer::singleShot(0, [&] {
    auto* credits = qobject_cast<DialogCredits*>(QApplication::activeModalWidget());
    if (!credits) return;
    caption = credits->windowTitle();
    auto* edit = qobject_cast<CEditFlat*>(credits->GetDlgItem(DialogCredits::kText))->TextEdit();
    shown = edit->toPlainText();
    EXPECT_TRUE(edit->isReadOnly());
    QTest::mouseClick(credits->GetDlgItem(IDOK), Qt::LeftButton);
  });
  // Returns only after the queued function has closed the credits, so the strings are filled by
  // the next line.
  QTest::mouseClick(about.GetDlgItem(DialogAbout::kCredits), Qt::LeftButton);
  EXPECT_EQ(caption, "Credits");
  EXPECT_TRUE(shown.startsWith("Quenmark Lumivex 3.1\n")) << shown.toStdString();
  EXPECT_TRUE(shown.contains("Quality Assurance: Tereza Novak, Samuel Idowu, Keiko Arai"));
  // A left click on the box itself closes it, but a click on its credits button must not.
  EXPECT_TRUE(about.isVisible());
}

}  // namespace
