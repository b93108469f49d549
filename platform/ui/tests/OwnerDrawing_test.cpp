// Pixel probes of the owner-drawn controls on their grabbed images.
#include <gtest/gtest.h>

#include <QTest>

#include "platform/ui/BitmapButton.h"
#include "platform/ui/Bitmaps.h"
#include "platform/ui/Button.h"
#include "platform/ui/CComboBoxRounded.h"
#include "platform/ui/CCustomStaticText.h"
#include "platform/ui/CEditFlat.h"
#include "platform/ui/CGroupBox.h"
#include "platform/ui/CSpinControl.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/ComboBoxBorderless.h"
#include "platform/ui/RadioButton.h"
#include "platform/ui/VolumeSlider.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/DarkParent.h"
#include "platform/ui/testsupport/Probe.h"

namespace {

// Places controls at fixed geometries on a DarkParent, grabs them into images and compares single
// pixels or counts of a colour with what the drawing should give. The reference is either a
// literal colour or, through BitmapColour, the same pixel of the bitmap resource expected for that
// state. Tests that depend on focus first show and activate the parent and wait for it; the others
// grab without showing the window.
std::string BitmapColour(int number, int x, int y) { return ColourName(LoadBitmapResource(number).pixel(x, y)); }

TEST(ButtonDrawing, AWideButtonRepeatsTheMiddleSliceBetweenItsCaps) {
  DarkParent parent;
  Button button(&parent);
  button.setGeometry(0, 0, 200, 23);
  const QImage image = Grab(button);
  constexpr int kRow = 2;  // above the caption
  for (int x = 0; x < 8; ++x) EXPECT_EQ(ColourAt(image, x, kRow), BitmapColour(202, x, kRow)) << x;
  // The middle repeats source columns 8 to 15. As it starts at a multiple of 8, x % 8 is also the
  // offset within the slice: x = 20 takes column 8 + 4 = 12.
  for (int x = 8; x < 192; ++x) EXPECT_EQ(ColourAt(image, x, kRow), BitmapColour(202, 8 + x % 8, kRow)) << x;
  // The right cap is source columns 73 to 80, so x = 199 takes column 80.
  for (int x = 192; x < 200; ++x) EXPECT_EQ(ColourAt(image, x, kRow), BitmapColour(202, 73 + x - 192, kRow)) << x;
}

TEST(ButtonDrawing, AButtonNarrowerThanSixteenShowsOnlyItsOverlappingCaps) {
  DarkParent parent;
  Button button(&parent);
  // With 12 columns the right cap starts at 12 - 8 = 4, which leaves four columns of the left cap
  // and no room for the middle.
  button.setGeometry(0, 0, 12, 23);
  const QImage image = Grab(button);
  // The button has no text, so rows in the middle of the face can be probed as well.
  for (const int row : {2, 11, 20}) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(ColourAt(image, x, row), BitmapColour(202, x, row)) << x;
    // The right cap, drawn last, covers the left one from right - 8 on.
    for (int x = 4; x < 12; ++x) EXPECT_EQ(ColourAt(image, x, row), BitmapColour(202, 73 + x - 4, row)) << x;
  }
}

TEST(ButtonDrawing, FaceFollowsThePressedDisabledAndFocusedStates) {
  DarkParent parent;
  Button button(&parent);
  button.setGeometry(0, 0, 100, 23);
  EXPECT_EQ(ColourAt(Grab(button), 1, 2), BitmapColour(202, 1, 2));
  parent.show();
  parent.activateWindow();
  // A widget gets the keyboard focus only in the active window, so the focus checks below would
  // fail without this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&parent));
  button.setFocus();
  ASSERT_TRUE(button.hasFocus());
  EXPECT_EQ(ColourAt(Grab(button), 0, 5), BitmapColour(204, 0, 5));
  // The button still has the focus here, so this also shows that the pressed face takes precedence
  // over the focused one.
  QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(50, 10));
  EXPECT_EQ(ColourAt(Grab(button), 1, 2), BitmapColour(203, 1, 2));
  QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(50, 10));
  // Releasing the mouse does not take the focus away, so the face goes back to 204 and not to the
  // normal 202.
  EXPECT_EQ(ColourAt(Grab(button), 1, 2), BitmapColour(204, 1, 2));
  button.setEnabled(false);
  EXPECT_EQ(ColourAt(Grab(button), 1, 2), BitmapColour(205, 1, 2));
}

// Caption pixels: the enabled colour appears and the disabled one does not, or the reverse.
void ExpectCaption(QWidget& control, const QRect& caption) {
  const QImage enabled = Grab(control);
  EXPECT_GT(CountColour(enabled, caption, dark::kCaption), 0);
  EXPECT_EQ(CountColour(enabled, caption, dark::kFrame), 0);
  // The control is left disabled on return; a caller that needs it enabled afterwards has to
  // enable it again.
  control.setEnabled(false);
  const QImage disabled = Grab(control);
  EXPECT_GT(CountColour(disabled, caption, dark::kFrame), 0);
  EXPECT_EQ(CountColour(disabled, caption, dark::kCaption), 0);
}

TEST(CaptionColours, CaptionsAreCCCCCCAnd606060WhenDisabled) {
  DarkParent parent;
  Button button(&parent);
  button.setGeometry(0, 0, 100, 23);
  button.setText("Start");
  // The disabled caption shares its colour with frames, so the rectangle must stay clear of any
  // border, or the count of zero for the enabled state would fail.
  ExpectCaption(button, QRect(4, 5, 92, 13));

  CheckBox check(&parent);
  check.setGeometry(0, 40, 120, 17);
  check.setText("Input Video");
  // Starts at column 18 to leave out the box bitmap, which takes the first 12 columns.
  ExpectCaption(check, QRect(18, 2, 100, 13));

  CCustomStaticText text(&parent);
  text.setGeometry(0, 60, 120, 17);
  text.setText("1500 kbps");
  ExpectCaption(text, QRect(0, 0, 120, 17));
}

TEST(BitmapButtonDrawing, TheStateBitmapIsCopiedWholeUnderAShadowedCaption) {
  DarkParent parent;
  BitmapButton button(&parent);
  button.setGeometry(0, 0, 133, 28);
  button.SetBitmaps(222, 223, 224, 225);
  button.setText("Start");
  const QImage image = Grab(button);
  // The points lie near the edges, outside the caption rectangle below, so the text cannot cover
  // them.
  for (const QPoint point : {QPoint(0, 0), QPoint(1, 2), QPoint(66, 3), QPoint(131, 26)}) {
    EXPECT_EQ(ColourAt(image, point.x(), point.y()), BitmapColour(222, point.x(), point.y()));
  }
  const QRect caption(3, 6, 127, 16);
  EXPECT_GT(CountColour(image, caption, dark::kShadow), 0);
  QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(60, 14));
  EXPECT_EQ(ColourAt(Grab(button), 1, 2), BitmapColour(223, 1, 2));
  // The button has to be up again before ExpectCaption grabs it as a normal enabled one.
  QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(60, 14));
  ExpectCaption(button, caption);
  // ExpectCaption has disabled the button, hence bitmap 225.
  EXPECT_EQ(ColourAt(Grab(button), 1, 2), BitmapColour(225, 1, 2));
}

// The first column (from the left) holding the colour, and the first row holding it within the
// ten columns from there; -1 without one.
QPoint FirstOf(const QImage& image, QRgb colour) {
  int row = -1, column = -1;
  // Columns are the outer loop, so the hit is the leftmost one. The conditional assignment keeps
  // the first value found, and the loop ends after the column that held it.
  for (int x = 0; x < image.width() && column < 0; ++x) {
    for (int y = 0; y < image.height(); ++y) column = column < 0 && image.pixel(x, y) == colour ? x : column;
  }
  for (int y = 0; y < image.height() && row < 0 && column >= 0; ++y) {
    // Looking at ten columns only keeps the word to the right of the symbol from supplying the
    // row. The columns are not clipped to the image, so the mark has to start at least ten columns
    // before the right edge.
    for (int x = column; x < column + 10; ++x) row = row < 0 && image.pixel(x, y) == colour ? y : row;
  }
  return QPoint(column, row);
}

TEST(BitmapButtonDrawing, TheStartAndStopFacesCarryTheirSymbolAndWordInTheStatesColour) {
  const struct {
    int number;
    QRgb mark;
    int shift;  // pressed faces are drawn one pixel lower and to the right
  } faces[] = {{222, qRgb(0xCC, 0xCC, 0xCC), 0}, {223, qRgb(0xCC, 0xCC, 0xCC), 1}, {224, qRgb(0xFF, 0xFF, 0xFF), 0},
               {225, qRgb(0x6A, 0x6A, 0x6A), 0}, {226, qRgb(0xCC, 0xCC, 0xCC), 0}, {227, qRgb(0xCC, 0xCC, 0xCC), 1},
               {228, qRgb(0xFF, 0xFF, 0xFF), 0}, {229, qRgb(0x6A, 0x6A, 0x6A), 0}};
  for (const auto& face : faces) {
    const QImage& image = LoadBitmapResource(face.number);
    ASSERT_EQ(image.size(), QSize(133, 28)) << face.number;
    // Corners of the main window's background, the border around.
    EXPECT_EQ(BitmapColour(face.number, 0, 0), "#2D2D2D") << face.number;
    EXPECT_EQ(BitmapColour(face.number, 132, 27), "#2D2D2D") << face.number;
    EXPECT_EQ(BitmapColour(face.number, 66, 0), BitmapColour(face.number, 0, 13)) << face.number;
    // The symbol is a solid 10 x 10 mark centred in the height, the word after it.
    const QPoint symbol = FirstOf(image, face.mark);
    // A mark of 10 rows centred in 28 starts at (28 - 10) / 2 = 9; a pressed face has it at 10.
    EXPECT_EQ(symbol.y(), 9 + face.shift) << face.number;
    EXPECT_GT(symbol.x(), 20) << face.number;
    // The word is searched from 14 columns after the symbol's left edge, four past its 10 columns,
    // so the symbol's own pixels are not counted.
    EXPECT_GT(CountColour(image, QRect(symbol.x() + 14, 4, 60, 20), face.mark), 20) << face.number << " word";
    // Faces 222 to 225 carry the triangle and 226 to 229 the square.
    const bool start = face.number < 226;
    // The play triangle narrows to its tip; the stop square keeps its width at the bottom.
    EXPECT_EQ(image.pixel(symbol.x() + 9, symbol.y() + 9) == face.mark, !start) << face.number;
    // Both shapes are filled at the left edge halfway down, so this holds for every face.
    EXPECT_EQ(image.pixel(symbol.x(), symbol.y() + 5), face.mark) << face.number;
  }
  // Pressed and normal faces differ only by the shift and the gradient.
  EXPECT_EQ(FirstOf(LoadBitmapResource(223), qRgb(0xCC, 0xCC, 0xCC)).x(),
            FirstOf(LoadBitmapResource(222), qRgb(0xCC, 0xCC, 0xCC)).x() + 1);
}

TEST(CheckBoxDrawing, TheBoxBitmapFollowsTheStateAndTheLeftTextStyle) {
  DarkParent parent;
  struct Case {
    bool checked, enabled, left_text;
    int bitmap;
  };
  for (const Case c : {Case{false, true, false, 218}, Case{true, true, false, 219}, Case{false, false, false, 220},
                       Case{true, false, false, 221}, Case{true, true, true, 219}}) {
    CheckBox check(&parent);
    check.setGeometry(0, 0, 100, 17);
    check.SetCheck(c.checked ? 1 : 0);
    check.setEnabled(c.enabled);
    check.SetLeftText(c.left_text);
    const QImage image = Grab(check);
    // The box is 12 x 11 and centred in the height at row 3. With the text on the left it starts
    // at column 100 - 13 = 87, which leaves one free column at the right edge.
    const int box_x = c.left_text ? 100 - 13 : 0, box_y = (17 - 11) / 2;
    for (int y = 0; y < 11; ++y) {
      for (int x = 0; x < 12; ++x)
        ASSERT_EQ(ColourAt(image, box_x + x, box_y + y), BitmapColour(c.bitmap, x, y)) << c.bitmap;
    }
  }
  RadioButton radio(&parent);
  radio.setGeometry(0, 0, 100, 17);
  radio.SetCheck(1);
  // The radio bitmap starts at row 2 of the control, so its pixel (6, 6) appears at row 8.
  EXPECT_EQ(ColourAt(Grab(radio), 6, 2 + 6), BitmapColour(271, 6, 6));
  radio.setEnabled(false);
  EXPECT_EQ(ColourAt(Grab(radio), 6, 2 + 6), BitmapColour(269, 6, 6));
}

TEST(CheckBoxDrawing, OwnBitmapsSitAtTheTopLeftCorner) {
  DarkParent parent;
  CheckBox check(&parent);
  check.setGeometry(0, 0, 60, 20);
  // The first number is the checked bitmap, the second the unchecked one. They are not centred: in
  // a control 20 high, bitmap pixel (6, 6) is still found at (6, 6).
  check.SetBitmaps(271, 268);
  check.SetCheck(1);
  EXPECT_EQ(ColourAt(Grab(check), 6, 6), BitmapColour(271, 6, 6));
  check.SetCheck(0);
  EXPECT_EQ(ColourAt(Grab(check), 6, 6), BitmapColour(268, 6, 6));
}

TEST(GroupBoxDrawing, TwoLinesWithTheCaptionGapFromLeftPlus10ToRightMinus92) {
  DarkParent parent;
  CGroupBox group(&parent);
  group.setGeometry(0, 0, 200, 100);
  group.setText("Video");
  QImage image = Grab(group);
  ExpectColours(image, {{1, 50, "#222222"},
                        {2, 50, "#4A4A4A"},
                        {199, 50, "#222222"},
                        {198, 50, "#4A4A4A"},
                        {100, 99, "#222222"},
                        {100, 98, "#4A4A4A"}});
  // The gap runs from column 10 to 200 - 93 = 107, and the line resumes at 108. Inside it only the
  // absence of the line's colour is checked, since caption pixels may fall there.
  for (const auto& [row, colour] : {std::pair{3, "#222222"}, std::pair{4, "#4A4A4A"}}) {
    EXPECT_EQ(ColourAt(image, 9, row), colour);
    EXPECT_NE(ColourAt(image, 10, row), colour);
    EXPECT_NE(ColourAt(image, 200 - 93, row), colour);
    EXPECT_EQ(ColourAt(image, 200 - 92, row), colour);
    EXPECT_EQ(ColourAt(image, 197, row), colour);
  }
  // Without a caption there is no gap: column 50, inside it before, now shows both lines.
  group.setText("");
  image = Grab(group);
  EXPECT_EQ(ColourAt(image, 50, 3), "#222222");
  EXPECT_EQ(ColourAt(image, 50, 4), "#4A4A4A");
}

TEST(ComboDrawing, BorderlessArrowAndFrameEnabledAndDisabled) {
  DarkParent parent;
  ComboBoxBorderless combo(&parent);
  combo.addItems({"Auto", "Manual"});
  combo.setGeometry(0, 0, 120, 22);
  // Both passes expect the same colours, so disabling this combo box must not change its arrow,
  // frame or item text.
  for (const bool enabled : {true, false}) {
    combo.setEnabled(enabled);
    const QImage image = Grab(combo);
    EXPECT_EQ(ColourAt(image, 120 - 10, 11), "#C0C0C0") << enabled;
    EXPECT_EQ(ColourAt(image, 120 - 17, 17), "#2D2D2D") << enabled;
    EXPECT_EQ(ColourAt(image, 0, 11), "#2D2D2D") << enabled;
    EXPECT_EQ(ColourAt(image, 60, 1), "#2D2D2D") << enabled;
    EXPECT_GT(CountColour(image, QRect(2, 2, 80, 18), dark::kItemText), 0) << enabled;
  }
}

TEST(ComboDrawing, RoundedArrowFramesAndDarkSurround) {
  DarkParent parent;
  CComboBoxRounded combo(&parent);
  combo.addItems({"VP6", "H.264"});
  combo.setGeometry(0, 0, 120, 20);
  QImage image = Grab(combo);
  ExpectColours(image, {{120 - 10, 10, "#C0C0C0"},
                        {120 - 19, 10, "#505050"},
                        {120 - 15, 15, "#606060"},
                        {0, 10, "#000000"},
                        {2, 10, "#606060"},
                        {60, 0, "#000000"},
                        {60, 2, "#606060"},
                        {0, 0, "#363636"}});
  EXPECT_GT(CountColour(image, QRect(4, 4, 90, 12), dark::kItemText), 0);
  // The corner pixel lies outside the rounded frame and shows the surround, which this call
  // switches from #363636 to #2D2D2D.
  combo.SetDarkSurround(true);
  EXPECT_EQ(ColourAt(Grab(combo), 0, 0), "#2D2D2D");
  combo.setEnabled(false);
  image = Grab(combo);
  EXPECT_EQ(ColourAt(image, 120 - 10, 10), "#909090");
  // Disabled text is drawn in the colour of the disabled arrow, so the normal text colour must be
  // gone altogether.
  EXPECT_EQ(CountColour(image, QRect(4, 4, 90, 12), dark::kItemText), 0);
  EXPECT_GT(CountColour(image, QRect(4, 4, 90, 12), dark::kDisabledArrow), 0);
}

TEST(VolumeSliderDrawing, GrooveAtRows6And8AndTheThumbWhereThePositionPutsIt) {
  DarkParent parent;
  VolumeSlider slider(&parent);
  slider.setGeometry(0, 0, 120, 17);
  slider.setValue(37);
  QImage image = Grab(slider);
  // The groove spans columns 4 to 115 of 120. Column 80 in row 7, between its two lines, is clear
  // of the thumb and shows the background.
  ExpectColours(image, {{3, 6, "#2D2D2D"},
                        {4, 6, "#202020"},
                        {115, 6, "#202020"},
                        {116, 6, "#2D2D2D"},
                        {80, 7, "#2D2D2D"},
                        {4, 8, "#606060"},
                        {115, 8, "#606060"}});
  // (120 - 9) * 37 / 100 = 41
  const int left = 41;
  for (int y = 0; y < 15; ++y) {
    for (int x = 0; x < 9; ++x) ASSERT_EQ(ColourAt(image, left + x, 1 + y), BitmapColour(234, x, y));
  }
  EXPECT_EQ(ColourAt(image, left - 1, 3), "#2D2D2D");
  slider.setValue(100);
  // At 100 the thumb's left edge is at 120 - 9 = 111, the end of its travel. The probe is the
  // middle of the 9 x 15 thumb.
  EXPECT_EQ(ColourAt(Grab(slider), 111 + 4, 1 + 7), BitmapColour(234, 4, 7));
  slider.setEnabled(false);
  EXPECT_EQ(ColourAt(Grab(slider), 111 + 4, 1 + 7), BitmapColour(267, 4, 7));
}

TEST(FocusRectangles, TheFocusedSliderAndCheckBoxInvertADottedOutline) {
  DarkParent parent;
  VolumeSlider slider(&parent);
  slider.setGeometry(0, 20, 120, 17);
  slider.setValue(50);
  CheckBox check(&parent);
  check.setGeometry(0, 0, 120, 17);
  check.setText("Mute");
  parent.show();
  parent.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&parent));
  // An inverted channel is 0xFF less its value: the field's 0x2D becomes 0xD2 and the panel's 0x36
  // becomes 0xC9.
  const QRgb inverted_field = qRgb(0xD2, 0xD2, 0xD2), inverted_panel = qRgb(0xC9, 0xC9, 0xC9);
  slider.setFocus();
  ASSERT_TRUE(slider.hasFocus());
  // Every other pixel is inverted, so column 1 of the top row keeps the background between columns
  // 0 and 2.
  ExpectColours(Grab(slider), {{0, 0, "#D2D2D2"}, {1, 0, "#2D2D2D"}, {2, 0, "#D2D2D2"}, {60, 16, "#D2D2D2"}});
  EXPECT_EQ(CountColour(Grab(check), check.rect(), inverted_panel), 0);
  check.setFocus();
  EXPECT_GT(CountColour(Grab(check), check.rect(), inverted_panel), 0);
  // Once the focus has moved to the check box, the slider must have lost its outline.
  EXPECT_EQ(CountColour(Grab(slider), slider.rect(), inverted_field), 0);
}

TEST(SpinControlDrawing, RoundedFaceWithAMiddleLineAndArrows) {
  DarkParent parent;
  CSpinControl spin(&parent);
  spin.setGeometry(0, 0, 16, 30);
  QImage image = Grab(spin);
  // Half of the control's height and width: the middle line is at row 15, and the arrows are
  // probed five rows above and below it.
  const int mid = 15, cx = 8;
  ExpectColours(image, {{0, 0, "#363636"},
                        {0, 10, "#202020"},
                        {3, 8, "#606060"},
                        {1, mid, "#464646"},
                        {14, mid, "#464646"},
                        {3, mid + 1, "#606060"},
                        {cx, mid - 5, "#C0C0C0"},
                        {cx, mid + 5, "#C0C0C0"}});
  spin.setEnabled(false);
  image = Grab(spin);
  EXPECT_EQ(ColourAt(image, cx, mid - 5), "#909090");
  EXPECT_EQ(ColourAt(image, cx, mid + 5), "#909090");
}

TEST(EditFlatDrawing, RoundedFrameAndNoneWhenTheFlatFrameIsOff) {
  DarkParent parent;
  CEditFlat edit(&parent);
  edit.setGeometry(0, 0, 100, 22);
  QImage image = Grab(edit);
  // The frame is the same on both sides: columns 0 and 2 on the left match 99 and 97 on the right.
  ExpectColours(image, {{0, 11, "#000000"},
                        {2, 11, "#606060"},
                        {99, 11, "#000000"},
                        {97, 11, "#606060"},
                        {50, 0, "#000000"},
                        {50, 2, "#606060"}});
  edit.SetFlatFrame(false);
  image = Grab(edit);
  // With the frame off, the same places show the plain background right up to the edge.
  for (const QPoint point : {QPoint(0, 11), QPoint(2, 11), QPoint(99, 11), QPoint(50, 0), QPoint(50, 2)}) {
    EXPECT_EQ(ColourAt(image, point.x(), point.y()), "#2D2D2D");
  }
}

TEST(StaticTextDrawing, BitRateFiguresAreRightAligned) {
  DarkParent parent;
  // The alignment goes by control id. 1000 is the counterexample that must stay left-aligned.
  for (const int id : {1159, 1169, 1323, 1330, 1000}) {
    CCustomStaticText text(&parent);
    SetControlId(&text, id);
    text.setGeometry(0, 0, 200, 17);
    text.setText("500");
    const QImage image = Grab(text);
    // "500" is short enough to fall within one of the outer 50-column strips, so finding its
    // colour in a strip tells the side.
    const bool right = CountColour(image, QRect(150, 0, 50, 17), dark::kCaption) > 0;
    const bool left = CountColour(image, QRect(0, 0, 50, 17), dark::kCaption) > 0;
    EXPECT_EQ(right, id != 1000) << id;
    EXPECT_EQ(left, id == 1000) << id;
  }
}

}  // namespace
