// The auto-adjust dialog: the minimum bit rate box and its repairs, the degrade controls, OK.
#include "vendarodlg/DialogAutoAdjust.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/CheckBox.h"
#include "platform/ui/QtText.h"

namespace {

// Checks how the auto-adjust dialog keeps its minimum bit rate between 1 and the highest rate
// offered, whether the text comes from the caller, from the keyboard, in one piece or from leaving
// the box empty. Without any offered rates there is no top, and typed text is left as it is. The
// remaining cases cover the drop-frames flag, which shuts off the degrade controls, and which
// members OK and Cancel change.
constexpr int kBox = 1231;

QComboBox* Box(const Dialog& dialog) { return qobject_cast<QComboBox*>(dialog.GetDlgItem(kBox)); }

// Degrading quality with the given bit rates and minimum text, shown.
std::unique_ptr<DialogAutoAdjust> Open(const std::vector<std::u16string>& bitrates, const std::u16string& minimum) {
  // The members and the bit rates go in before show(), so the box is already filled and its text
  // settled when the caller gets the dialog.
  auto dialog = std::make_unique<DialogAutoAdjust>();
  dialog->m_degradeQuality = true;
  dialog->m_minBitrate = minimum;
  for (const std::u16string& bitrate : bitrates) dialog->AddBitrate(bitrate);
  dialog->show();
  return dialog;
}

const std::vector<std::u16string> kBitrates = {u"300", u"500", u"700"};

TEST(DialogAutoAdjust, BoxOffersTheBitRatesAndShowsHalfTheTop) {
  auto dialog = Open(kBitrates, u"");
  QComboBox* box = Box(*dialog);
  ASSERT_EQ(box->count(), 3);
  EXPECT_EQ(box->itemText(0), "300");
  EXPECT_EQ(box->itemText(1), "500");
  EXPECT_EQ(box->itemText(2), "700");
  // Half of 700. The box is editable, so its text need not be one of the offered rates.
  EXPECT_EQ(box->currentText(), "350");
}

TEST(DialogAutoAdjust, MinimumTextIsShownWithinTheTop) {
  struct Case {
    std::vector<std::u16string> bitrates;
    std::u16string minimum;
    const char* shown;
  };
  // 900 is cut to the top, 700, while 0 counts as no minimum and gives half the top. With no rates
  // offered the box stays blank, even when a minimum of 400 was passed in.
  const std::vector<Case> cases = {
      {kBitrates, u"600", "600"}, {kBitrates, u"700", "700"}, {kBitrates, u"900", "700"},
      {kBitrates, u"0", "350"},   {{}, u"400", ""},           {{}, u"", ""},
  };
  for (const Case& c : cases) {
    auto dialog = Open(c.bitrates, c.minimum);
    EXPECT_EQ(Box(*dialog)->currentText(), c.shown) << "minimum " << QString::fromStdU16String(c.minimum).toStdString();
  }
}

// Typing key by key: each key is one edit of the box.
TEST(DialogAutoAdjust, TypedMinimumIsRepairedToTheRange) {
  struct Case {
    std::vector<std::u16string> bitrates;
    const char* typed;
    const char* shown;
  };
  // "900" is within the range as 9 and 90 and is cut to 700 at the last key. Text without a number
  // gives half the top. With no rates there is nothing to measure against, so even "12x" stays.
  const std::vector<Case> cases = {
      {kBitrates, "900", "700"}, {kBitrates, "abc", "350"}, {kBitrates, "450", "450"},
      {kBitrates, "0", "350"},   {{}, "1234", "1234"},      {{}, "12x", "12x"},
  };
  for (const Case& c : cases) {
    auto dialog = Open(c.bitrates, u"");
    QLineEdit* edit = Box(*dialog)->lineEdit();
    // Empties the box of the 350 it opened with, or the keys would be added to that text.
    edit->clear();
    QTest::keyClicks(edit, c.typed);
    EXPECT_EQ(edit->text(), c.shown) << "typed " << c.typed;
  }
}

// A whole text at once, as pasted.
TEST(DialogAutoAdjust, PastedMinimumIsRepairedWithinTheIntRange) {
  struct Case {
    const char* pasted;
    const char* shown;
  };
  // A minus sign is dropped, so -200 gives 200. Numbers too long for an int end at the top
  // whatever their sign, and 12.5 loses its fraction.
  const std::vector<Case> cases = {
      {"-200", "200"},
      {"99999999999999999999", "700"},
      {"-99999999999999999999", "700"},
      {"12.5", "12"},
  };
  for (const Case& c : cases) {
    auto dialog = Open(kBitrates, u"");
    QLineEdit* edit = Box(*dialog)->lineEdit();
    // Selecting everything makes insert() replace the old text in one step instead of adding to
    // it.
    edit->selectAll();
    edit->insert(c.pasted);
    EXPECT_EQ(edit->text(), c.shown) << "pasted " << c.pasted;
  }
}

TEST(DialogAutoAdjust, LeavingTheBoxEmptyFillsInHalfTheTopOrOne) {
  struct Case {
    std::vector<std::u16string> bitrates;
    const char* left;
    const char* shown;
  };
  const std::vector<Case> cases = {{kBitrates, "", "350"}, {{}, "", "1"}, {kBitrates, "420", "420"}};
  for (const Case& c : cases) {
    auto dialog = Open(c.bitrates, u"");
    QLineEdit* edit = Box(*dialog)->lineEdit();
    edit->setText(c.left);
    // The event is sent straight to the line edit, so the test does not depend on the window
    // really having the keyboard focus.
    QFocusEvent leave(QEvent::FocusOut);
    QApplication::sendEvent(edit, &leave);
    EXPECT_EQ(edit->text(), c.shown) << "left " << c.left;
  }
}

TEST(DialogAutoAdjust, FrameDropFlagDisablesTheDegradeControls) {
  for (bool drop : {true, false}) {
    DialogAutoAdjust dialog;
    dialog.m_dropFrames = drop;
    dialog.m_degradeQuality = !drop;
    dialog.AddBitrate(u"500");
    dialog.show();
    for (int id : {1231, 1233, 1282, 1232}) EXPECT_EQ(dialog.GetDlgItem(id)->isEnabled(), !drop) << "control " << id;
    // The rate was added in both rounds, but with frames dropped the box is left without rows.
    EXPECT_EQ(Box(dialog)->count(), drop ? 0 : 1);
  }
}

TEST(DialogAutoAdjust, OkStoresBufferMinimumAndPreserveCancelKeepsThem) {
  for (int answer : {IDOK, IDCANCEL}) {
    auto dialog = std::make_unique<DialogAutoAdjust>();
    dialog->m_degradeQuality = true;
    dialog->m_maxBuffer.assign(1, u'2');
    for (const std::u16string& bitrate : kBitrates) dialog->AddBitrate(bitrate);
    dialog->show();
    EXPECT_EQ(qobject_cast<QComboBox*>(dialog->GetDlgItem(1226))->currentText(), "2");
    // Buffer rows start at "1", so row 3 is "4".
    qobject_cast<QComboBox*>(dialog->GetDlgItem(1226))->setCurrentIndex(3);
    Box(*dialog)->lineEdit()->setText("480");
    QTest::mouseClick(dialog->GetDlgItem(1233), Qt::LeftButton);
    QTest::mouseClick(dialog->GetDlgItem(answer), Qt::LeftButton);
    EXPECT_EQ(dialog->result(), answer);
    EXPECT_EQ(dialog->m_maxBuffer, answer == IDOK ? u"4" : u"2");
    // On Cancel the member stays empty, although the box had shown a text of its own since
    // opening.
    EXPECT_EQ(dialog->m_minBitrate, answer == IDOK ? u"480" : u"");
    EXPECT_EQ(dialog->m_preserveQuality, answer == IDOK);
  }
}

}  // namespace
