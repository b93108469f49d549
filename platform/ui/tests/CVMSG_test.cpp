// The program's message box: its buttons and answers, its pictures, its texts and its painting.
#include "platform/ui/CVMSG.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <functional>
#include <vector>

#include "platform/ui/Bitmaps.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/testsupport/Probe.h"

namespace {

// Ids of the box's picture label and its two text statics, for GetDlgItem.
constexpr int kPicture = 1148, kSynopsis = 1136, kDescription = 1135;

// Runs ShowMessageBox while the action works on the box that it shows.
int Show(UINT flags, const std::function<void(CVMSG&)>& action, std::u16string_view description = u"Description") {
  // ShowMessageBox blocks, so the action is queued first and runs from the box's own event loop,
  // where the box is the active modal widget. The action has to close the box, or the call below
  // does not return.
  QTimer::singleShot(0, [action] {
    auto* box = qobject_cast<CVMSG*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowActive(box));
    action(*box);
  });
  return ShowMessageBox(u"Synopsis", description, flags);
}

// Both flag values hold the bit 0x1, which brings up two buttons; they differ only in the picture
// bits 0x30 and 0x40. The box is opened afresh for each pair of flag and button, because a click
// on either button ends it.
TEST(MessageBox, OkCancelFlagShowsYesAndNoAnsweringOneAndTwo) {
  for (const UINT flags : {0x31u, 0x41u}) {
    struct Case {
      int button;
      int answer;
    };
    for (const Case c : {Case{IDOK, 1}, Case{IDCANCEL, 2}}) {
      const int answer = Show(flags, [&](CVMSG& box) {
        QWidget* yes = box.GetDlgItem(IDOK);
        QWidget* no = box.GetDlgItem(IDCANCEL);
        EXPECT_EQ(GetWindowText(yes), u"YES");
        EXPECT_EQ(GetWindowText(no), u"NO");
        EXPECT_TRUE(yes->isVisible());
        EXPECT_TRUE(no->isVisible());
        EXPECT_EQ(yes->pos(), QPoint(150, 250));
        EXPECT_EQ(no->pos(), QPoint(230, 250));
        EXPECT_TRUE(yes->hasFocus());
        // Tab and Shift+Tab move the focus by the owner-drawn buttons' messages.
        QTest::keyClick(yes, Qt::Key_Tab);
        // The button posts its focus message to the dialog, so the focus has moved only after the
        // queue has been worked off.
        QCoreApplication::processEvents();
        EXPECT_TRUE(no->hasFocus());
        QTest::keyClick(no, Qt::Key_Tab, Qt::ShiftModifier);
        QCoreApplication::processEvents();
        EXPECT_TRUE(yes->hasFocus());
        QTest::mouseClick(box.GetDlgItem(c.button), Qt::LeftButton);
      });
      EXPECT_EQ(answer, c.answer) << flags;
    }
  }
}

// Without the bit 0x1 one button is left, centred by its half width of 30: in a box 438 wide it
// stands at 219 - 30 = 189. Return on it answers 1, while Escape answers 2 although no cancel
// button can be seen.
TEST(MessageBox, WithoutTheOkCancelFlagOneCentredOkAnswersOneAndEscapeTwo) {
  for (const UINT flags : {0x0u, 0x30u, 0x40u}) {
    EXPECT_EQ(Show(flags,
                   [](CVMSG& box) {
                     QWidget* ok = box.GetDlgItem(IDOK);
                     EXPECT_EQ(GetWindowText(ok), u"OK");
                     // The second button exists here too and is merely hidden, so the lookup still
                     // finds it.
                     EXPECT_FALSE(box.GetDlgItem(IDCANCEL)->isVisible());
                     EXPECT_EQ(ok->pos(), QPoint(box.width() / 2 - 30, 250));
                     EXPECT_TRUE(ok->hasFocus());
                     QTest::keyClick(ok, Qt::Key_Return);
                   }),
              1)
        << flags;
  }
  EXPECT_EQ(Show(0x30, [](CVMSG& box) { QTest::keyClick(&box, Qt::Key_Escape); }), 2);
}

// These boxes are built but not shown, which is enough to read the picture label. Of the flags
// tried, those with the bit 0x40 take bitmap 235 and the others 237, with or without the bit 0x1.
TEST(MessageBox, TheInformationFlagShowsTheInformationPictureAndTheOthersTheOtherOne) {
  struct Case {
    UINT flags;
    int bitmap;
  };
  const QImage information = LoadBitmapResource(235), other = LoadBitmapResource(237);
  ASSERT_EQ(information.size(), QSize(34, 28));
  ASSERT_EQ(other.size(), QSize(34, 28));
  // If the two bitmaps were equal, the comparison in the loop could not tell which one the box
  // chose.
  ASSERT_NE(information, other);
  for (const Case c : {Case{0x40, 235}, Case{0x41, 235}, Case{0x0, 237}, Case{0x30, 237}, Case{0x31, 237}}) {
    CVMSG box(u"Synopsis", u"Description", c.flags, nullptr);
    auto* picture = qobject_cast<QLabel*>(box.GetDlgItem(kPicture));
    ASSERT_NE(picture, nullptr);
    // QImage compares formats as well as pixels, and a picture that went through a pixmap may come
    // back in another format, so both sides are converted to the same one.
    EXPECT_EQ(picture->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
              LoadBitmapResource(c.bitmap).convertToFormat(QImage::Format_RGB32))
        << c.flags;
    EXPECT_EQ(picture->size(), QSize(34, 28));
  }
}

TEST(MessageBox, ALongDescriptionWrapsAndALongSynopsisIsCut) {
  const std::u16string words =
      u"The connection to the primary server was lost and could not be made again after three attempts; "
      u"the session goes on recording to the archive file.";
  CVMSG box(words, words, 0x30, nullptr);
  QWidget* synopsis = box.GetDlgItem(kSynopsis);
  QWidget* description = box.GetDlgItem(kDescription);
  // Noted before the first grab, so that the later checks catch a static that grows with its long
  // text.
  const QSize synopsis_size = synopsis->size(), description_size = description->size();
  EXPECT_EQ(QFontInfo(synopsis->font()).weight(), 800);
  const QImage line = Grab(*synopsis);
  const QImage text = Grab(*description);
  EXPECT_EQ(synopsis->size(), synopsis_size);
  EXPECT_EQ(description->size(), description_size);
  // The synopsis runs to its static's right edge on its one line.
  EXPECT_GT(CountColour(line, QRect(line.width() - 20, 0, 20, line.height()), qRgb(0xFF, 0xFF, 0xFF)), 0);
  // The text on one line is wider than the static. White pixels in its last 20 columns therefore
  // mean a line that was cut, not one that happened to fit.
  EXPECT_GT(synopsis->fontMetrics().horizontalAdvance(synopsis->property("text").toString()), synopsis->width());
  // The description's text goes on at least on a third line, inside the static.
  const int line_height = description->fontMetrics().height();
  // The strip begins two line heights down, so white pixels in it belong to a third line.
  EXPECT_GT(CountColour(text, QRect(0, 2 * line_height, text.width(), line_height), qRgb(0xFF, 0xFF, 0xFF)), 0);
  // The last two columns stay free of white, so the lines break before the edge and are not cut by
  // it.
  EXPECT_EQ(CountColour(text, QRect(text.width() - 2, 0, 2, text.height()), qRgb(0xFF, 0xFF, 0xFF)), 0);
}

TEST(MessageBox, PaintsARoundedPanelWithItsRimAndTheDoubleSeparator) {
  CVMSG box(u"Synopsis", u"Description", 0, nullptr);
  EXPECT_EQ(box.size(), QSize(438, 288));
  EXPECT_TRUE(box.windowFlags() & Qt::FramelessWindowHint);
  // The corner lies outside the window's shape and the middle inside it, which is what rounding
  // the panel means for the mask.
  EXPECT_FALSE(box.mask().contains(QPoint(0, 0)));
  EXPECT_TRUE(box.mask().contains(QPoint(219, 144)));
  const QImage image = Grab(box);
  // With w = 438 the separator's two rows, 25 and 26, run from x = 4 to 432, and column 433 is
  // panel again. A 10-pixel pen centred on x = -2 covers -7 to 2, so column 2 is black and 3 is
  // panel; centred on 439 it covers 434 to 443, so 434 is black and 433 is panel.
  const int w = box.width();
  ExpectColours(image, {{4, 25, "#4A4A4A"},
                        {w - 6, 25, "#4A4A4A"},
                        {4, 26, "#6C6C6C"},
                        {w - 6, 26, "#6C6C6C"},
                        {219, 24, "#363636"},
                        {219, 27, "#363636"},
                        {w - 5, 25, "#363636"},
                        // The 10-pixel black rim of the rectangle from (-2, -3) to (w + 1, h + 1).
                        {2, 144, "#000000"},
                        {3, 144, "#363636"},
                        {219, 1, "#000000"},
                        {219, 2, "#363636"},
                        {w - 4, 144, "#000000"},
                        {w - 5, 144, "#363636"}});
  // White statics on the panel colour.
  const QImage synopsis = Grab(*box.GetDlgItem(kSynopsis));
  EXPECT_GT(CountColour(synopsis, synopsis.rect(), qRgb(0xFF, 0xFF, 0xFF)), 0);
  // The last pixel lies clear of the text and shows the static's own background.
  EXPECT_EQ(ColourAt(synopsis, synopsis.width() - 1, synopsis.height() - 1), "#363636");
}

TEST(MessageBox, IsOwnedByTheMainWindow) {
  QWidget main_window;
  SetMainWindow(&main_window);
  QWidget* owner = nullptr;
  EXPECT_EQ(Show(0x40,
                 [&](CVMSG& box) {
                   // Only the pointer is kept, as the box is gone by the time it is compared.
                   owner = box.parentWidget();
                   box.EndDialog(IDOK);
                 }),
            1);
  EXPECT_EQ(owner, &main_window);
  // The registered pointer would outlive this test, so it is cleared while the local window still
  // exists.
  SetMainWindow(nullptr);
}

}  // namespace
