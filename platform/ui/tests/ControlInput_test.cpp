// Mouse and keyboard input of the owner-drawn controls, driven by QTest.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include "platform/ui/BitmapButton.h"
#include "platform/ui/Button.h"
#include "platform/ui/CSpinControl.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/IpAddressEdit.h"
#include "platform/ui/RadioButton.h"
#include "platform/ui/VolumeSlider.h"
#include "platform/ui/testsupport/DarkParent.h"

namespace {

TEST(CheckBoxInput, ADoubleClickTogglesTwice) {
  DarkParent parent;
  CheckBox check(&parent);
  check.setGeometry(0, 0, 100, 17);
  QSignalSpy clicks(&check, &QAbstractButton::clicked);
  // The system's sequence for a double click: down, up, double click, up.
  QTest::mouseClick(&check, Qt::LeftButton, {}, QPoint(5, 8));
  EXPECT_EQ(check.GetCheck(), 1);
  // The double-click event takes the place of the second press, so a release has to follow it to
  // complete the second click.
  QTest::mouseDClick(&check, Qt::LeftButton, {}, QPoint(5, 8));
  QTest::mouseRelease(&check, Qt::LeftButton, {}, QPoint(5, 8));
  EXPECT_EQ(check.GetCheck(), 0);
  EXPECT_EQ(clicks.count(), 2);
}

TEST(CheckBoxInput, AReleaseOutsideTheControlDoesNotToggleAndSpaceToggles) {
  DarkParent parent;
  CheckBox check(&parent);
  check.setGeometry(0, 0, 100, 17);
  QTest::mousePress(&check, Qt::LeftButton, {}, QPoint(5, 8));
  // x = 150 lies beyond the control's width of 100, so the press is given up and the state stays.
  QTest::mouseRelease(&check, Qt::LeftButton, {}, QPoint(150, 8));
  EXPECT_EQ(check.GetCheck(), 0);
  QTest::keyClick(&check, Qt::Key_Space);
  EXPECT_EQ(check.GetCheck(), 1);
  // The box is checked at this point, and a state of 2 leaves it unchecked: the control has no
  // third state and does not take 2 for checked.
  check.SetCheck(2);
  EXPECT_EQ(check.GetCheck(), 0);
}

TEST(RadioButtonInput, ClickingUnchecksTheRestOfItsGroupAndACheckedOneStaysChecked) {
  DarkParent parent;
  std::vector<RadioButton*> radios;
  for (int i = 0; i < 5; ++i) {
    // The parent owns the buttons and deletes them; the vector only keeps them in creation order.
    radios.push_back(new RadioButton(&parent));
    radios.back()->setGeometry(0, 20 * i, 100, 17);
  }
  // Two groups: the first three, then the last two.
  SetGroupStart(radios[0], true);
  SetGroupStart(radios[3], true);
  radios[0]->SetCheck(1);
  // Buttons 0 and 2 are set on either side of 1, so the click on 1 has to clear its group in both
  // directions, while 3 belongs to the next group and stays checked.
  radios[2]->SetCheck(1);
  radios[3]->SetCheck(1);
  QTest::mouseClick(radios[1], Qt::LeftButton, {}, QPoint(5, 8));
  EXPECT_EQ(radios[0]->GetCheck(), 0);
  EXPECT_EQ(radios[1]->GetCheck(), 1);
  EXPECT_EQ(radios[2]->GetCheck(), 0);
  EXPECT_EQ(radios[3]->GetCheck(), 1);
  // A second click must not toggle the button off, as it would with a check box.
  QTest::mouseClick(radios[1], Qt::LeftButton, {}, QPoint(5, 8));
  EXPECT_EQ(radios[1]->GetCheck(), 1);
  // The space bar selects like a click: 4 takes over from 3, and the choice in the first group is
  // not touched.
  QTest::keyClick(radios[4], Qt::Key_Space);
  EXPECT_EQ(radios[3]->GetCheck(), 0);
  EXPECT_EQ(radios[4]->GetCheck(), 1);
  EXPECT_EQ(radios[1]->GetCheck(), 1);
}

TEST(VolumeSliderInput, DraggingTheThumbFollowsTheRoundedFormulaAndPinsAtBothEnds) {
  DarkParent parent;
  VolumeSlider slider(&parent);
  slider.setGeometry(0, 0, 120, 17);
  // The thumb is 9 pixels wide, which leaves a travel of 111 in a slider of 120. It is gripped 4
  // pixels from its left edge, so a pointer at 4 + p asks for a left edge at p.
  const int a = 120 - 9, offset = 4;
  QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(offset, 8));
  struct Case {
    int p;
    int position;
  };
  // Half the travel is added before the division: p = 56 gives (5600 + 55) / 111 = 50 and p = 57
  // gives 5755 / 111 = 51. The positions -60 and 400 lie beyond the travel and are held at its
  // ends.
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{55, 50}, Case{56, 50}, Case{57, 51}, Case{110, 99}, Case{111, 100},
                       Case{-60, 0}, Case{400, 100}}) {
    QTest::mouseMove(&slider, QPoint(offset + c.p, 8));
    EXPECT_EQ(slider.value(), c.position) << c.p;
    // The formula holds only within the travel; beyond it the position is pinned first.
    if (c.p >= 0 && c.p <= a) {
      EXPECT_EQ(slider.value(), (c.p * 100 + a / 2) / a) << c.p;
    }
  }
  QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(offset + 400, 8));
  // After the release a move has to be ignored, or the value would drop from 100.
  QTest::mouseMove(&slider, QPoint(10, 8));
  EXPECT_EQ(slider.value(), 100);
}

TEST(VolumeSliderInput, APressBesideTheThumbOnlyTakesTheFocus) {
  DarkParent parent;
  VolumeSlider slider(&parent);
  slider.setGeometry(0, 0, 120, 17);
  // At 20 the thumb's left edge is at 111 * 20 / 100 = 22 and the thumb ends at x = 30, so the
  // press at 100 misses it. No drag begins, and the slider does not step towards the pointer
  // either.
  slider.setValue(20);
  QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(100, 8));
  QTest::mouseMove(&slider, QPoint(110, 8));
  QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(110, 8));
  EXPECT_EQ(slider.value(), 20);
}

TEST(SpinControlInput, ClicksStepThePositionWithinItsRange) {
  DarkParent parent;
  CSpinControl spin(&parent);
  spin.setGeometry(0, 0, 16, 30);
  spin.SetRange(0, 2);
  QSignalSpy ends(&spin, &UpDownControl::endScroll);
  // The upper half steps up. The third click finds the position at the top of its range and leaves
  // it at 2.
  for (int i = 0; i < 3; ++i) QTest::mouseClick(&spin, Qt::LeftButton, {}, QPoint(8, 5));
  EXPECT_EQ(spin.GetPos(), 2);
  QTest::mouseClick(&spin, Qt::LeftButton, {}, QPoint(8, 25));
  EXPECT_EQ(spin.GetPos(), 1);
  // The signal comes once for each click, including the one that could not move the position:
  // three up and one down.
  EXPECT_EQ(ends.count(), 4);
}

TEST(IpAddressEditInput, AcceptsOnlyADottedAddress) {
  IpAddressEdit edit;
  edit.SetAddress(0xC0A80001);
  DWORD address = 0;
  ASSERT_TRUE(edit.GetAddress(address));
  EXPECT_EQ(address, 0xC0A80001u);
  edit.clear();
  QTest::keyClicks(&edit, "10.256.1.2");
  // The key 6 would turn 25 into 256, more than a part may hold, so that key alone is dropped and
  // the typing goes on.
  EXPECT_EQ(edit.text(), "10.25.1.2");
  edit.setText("10.1.2");
  address = 7;
  // Three parts are not a complete address. The call fails and must leave the caller's variable as
  // it was, which the 7 shows.
  EXPECT_FALSE(edit.GetAddress(address));
  EXPECT_EQ(address, 7u);
}

// The main window: a button, four pages (child dialogs) and a button after them.
class FocusProtocol : public testing::Test {
 protected:
  // Builds the window for the focus tests. Id 1225 occurs on two pages, so a control is looked up
  // through its page and not through the main window.
  void SetUp() override {
    main_.Create(DialogTemplate{
        1, u"Main", 300, 250, u"MS Shell Dlg", 8, 0, {{&MakeControl<Button>, 10, u"First", 5, 5, 50, 14, WS_TABSTOP}}});
    AddPage({{&MakeControl<CheckBox>, 20, u"Log To File", 5, 5, 80, 10, WS_TABSTOP},
             {&MakeControl<Button>, 40, u"Browse", 5, 20, 50, 14, WS_TABSTOP},
             {&MakeControl<BitmapButton>, 1225, u"Start", 100, 20, 50, 14, WS_TABSTOP}});
    AddPage({{&MakeControl<CheckBox>, 50, u"Auto", 5, 5, 80, 10, WS_TABSTOP},
             {&MakeControl<Button>, 1147, u"Clear", 100, 5, 50, 14, WS_TABSTOP}});
    AddPage({{&MakeControl<Button>, 1034, u"Apply", 5, 5, 50, 14, WS_TABSTOP},
             {&MakeControl<CheckBox>, 60, u"Mute", 100, 5, 80, 10, WS_TABSTOP}});
    AddPage({{&MakeControl<BitmapButton>, 1225, u"Stop", 5, 5, 50, 14, WS_TABSTOP},
             {&MakeControl<CheckBox>, 70, u"Record", 100, 5, 80, 10, WS_TABSTOP}});
    // Created after the pages, so it comes last in the tab order, which Qt takes from the order of
    // creation.
    auto* last = new Button(&main_);
    SetControlId(last, 30);
    last->setGeometry(5, 330, 75, 23);
    main_.show();
    main_.activateWindow();
    // A widget gets the keyboard focus only in an active window, so the tests wait for that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main_));
  }

  void AddPage(std::vector<ControlTemplate> controls) {
    auto* page = new Dialog(&main_);
    page->Create(DialogTemplate{2, u"", 200, 30, u"MS Shell Dlg", 8, WS_CHILD, std::move(controls)});
    // Pages are stacked 70 pixels apart: page 0 at y = 40 and page 3 at 250, above the last button
    // at 330.
    page->move(0, 40 + 70 * static_cast<int>(pages_.size()));
    pages_.push_back(page);
  }

  // Types the key on the control (of a page, or of the main window for page -1) and waits for
  // the posted message to move the focus.
  int FocusAfter(int page, int from, Qt::Key key) {
    QWidget* control = page < 0 ? main_.GetDlgItem(from) : pages_[page]->GetDlgItem(from);
    control->setFocus();
    EXPECT_TRUE(control->hasFocus());
    QTest::keyClick(control, key);
    // Polls for up to 200 waits of 5 ms and stops as soon as the focus has left the control. If it
    // does not move, the control's own id is returned and the caller's comparison shows it; 0
    // means that no widget has the focus.
    for (int i = 0; i < 200 && QApplication::focusWidget() == control; ++i) QTest::qWait(5);
    return QApplication::focusWidget() != nullptr ? GetDlgCtrlID(QApplication::focusWidget()) : 0;
  }

  Dialog main_;
  // Pointers in page order for FocusAfter; the pages belong to main_ as its children.
  std::vector<Dialog*> pages_;
};

// Page 0 runs 20, 40, 1225, so 40 has a neighbour on either side. In the main window the pages are
// passed over: Tab on 30 wraps to 10, and Shift+Tab on 10 goes back to 30.
TEST_F(FocusProtocol, TabAndShiftTabMoveWithinTheButtonsDialog) {
  EXPECT_EQ(FocusAfter(0, 40, Qt::Key_Tab), 1225);
  EXPECT_EQ(FocusAfter(0, 40, Qt::Key_Backtab), 20);
  EXPECT_EQ(FocusAfter(-1, 30, Qt::Key_Tab), 10);
  EXPECT_EQ(FocusAfter(-1, 10, Qt::Key_Backtab), 30);
}

TEST_F(FocusProtocol, TheLastButtonsOfAPageMoveTheFocusWithinThePagesParentWindow) {
  // Within its page each of these would wrap to the page's other end.
  EXPECT_EQ(FocusAfter(1, 1147, Qt::Key_Tab), 1034);
  // 1034 opens page 2 and 1147 closes page 1, so this is the step above taken backwards.
  EXPECT_EQ(FocusAfter(2, 1034, Qt::Key_Backtab), 1147);
  // 1225 closes page 0, and the focus goes on to 50, the first control of page 1.
  EXPECT_EQ(FocusAfter(0, 1225, Qt::Key_Tab), 50);
}

TEST_F(FocusProtocol, ShiftTabOnBitmapButton1225StaysWithinItsPage) {
  // 1225 opens page 3, yet going back from it wraps to 70 at the page's end, unlike 1034, which
  // leaves its page in the same position.
  EXPECT_EQ(FocusAfter(3, 1225, Qt::Key_Backtab), 70);
}

}  // namespace
