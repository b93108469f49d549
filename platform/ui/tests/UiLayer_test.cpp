/*
 * Exercises the platform layer on real Qt widgets: calls and messages posted between threads,
 * timers, dialogs built from templates, fonts, message boxes, file choosers, window regions and
 * cursors. Work that arrives through the event loop is awaited with WaitFor, which runs the loop
 * on the test's own thread. Calls that block until a person answers are handled the other way
 * round: the test first queues a zero-delay timer, and the loop inside the blocking call then runs
 * it to press the button. The order matters, since nothing after the blocking call runs until it
 * has been answered.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <thread>
#include <vector>

#include "platform/ui/Bitmaps.h"
#include "platform/ui/Button.h"
#include "platform/ui/CComboBoxRounded.h"
#include "platform/ui/CEditFlat.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UiThread.h"

namespace {

// Runs the event loop until the condition holds; a test that waits in vain fails.
template <class Condition>
bool WaitFor(Condition condition) {
  // The condition is tested before each wait, so one that already holds returns without running
  // the loop. Otherwise the limit is 2000 waits of 5 ms, about ten seconds.
  for (int i = 0; i < 2000 && !condition(); ++i) QTest::qWait(5);
  return condition();
}

// Each thread posts the numbers 0 to 499 and each posted call appends its number to that thread's
// list. The lists and the flag have no lock: they rely on the very thing under test, that the
// calls all run on the UI thread.
TEST(PostCall, CallsFromFourThreadsRunOnTheUiThreadInEachThreadsOrder) {
  QObject target;
  constexpr int kThreads = 4, kCalls = 500;
  std::vector<std::vector<int>> seen(kThreads);
  bool off_thread_call = false;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread's index is captured by value, because the loop changes t while the thread is
    // already running.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCalls; ++i) {
        PostCall(&target, [&, t, i] {
          off_thread_call |= !IsUiThread();
          seen[t].push_back(i);
        });
      }
    });
  }
  // Joining first means that all 2000 calls have been posted before the wait begins.
  for (auto& thread : threads) thread.join();
  ASSERT_TRUE(WaitFor([&] {
    for (const auto& calls : seen) {
      if (calls.size() != kCalls) return false;
    }
    return true;
  }));
  EXPECT_FALSE(off_thread_call);
  for (const auto& calls : seen) {
    // Position i must hold the value i, which shows both order and completeness within one thread.
    // Nothing is asked about the order between threads.
    for (int i = 0; i < kCalls; ++i) ASSERT_EQ(calls[i], i);
  }
}

// The target dies before the event loop has had a chance to run the call. Waiting for something
// not to happen needs an end point, so a second call is posted afterwards to a living object; once
// that one has run, the first has had its turn.
TEST(PostCall, ACallWhoseTargetIsGoneIsDropped) {
  bool ran = false;
  auto* target = new QObject;
  PostCall(target, [&] { ran = true; });
  delete target;
  QObject witness;
  bool later = false;
  PostCall(&witness, [&] { later = true; });
  ASSERT_TRUE(WaitFor([&] { return later; }));
  EXPECT_FALSE(ran);
}

// A dialog that records what reaches it instead of acting on it. Timer messages and WM_USER + 5
// are reported as handled; the rest goes on to Dialog.
class MessageLog : public Dialog {
 public:
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_TIMER) {
      ++fired[wParam];
      // Kills the timer while its own message is being handled, the case in which a further tick
      // must not follow.
      if (wParam == kill_in_handler) KillTimer(wParam);
      return true;
    }
    if (message == WM_USER + 5) {
      messages.emplace_back(static_cast<int>(wParam), static_cast<int>(lParam));
      return true;
    }
    return Dialog::OnMessage(message, wParam, lParam);
  }
  // Ticks per timer id. Reading an id that has not fired yet adds it with a count of 0, which the
  // wait conditions rely on.
  std::map<UINT_PTR, int> fired;
  // The timer to kill at its first tick; 0 means none, as the tests use only ids from 7 to 9.
  UINT_PTR kill_in_handler = 0;
  std::vector<std::pair<int, int>> messages;
};

TEST(PostMessage, ReachesTheDialogInPostingOrderAndFailsWithoutAWindow) {
  MessageLog dialog;
  // Posts from a second thread, while the log is filled and read on the test's thread. The thread
  // is joined before the loop runs, so the three messages are already waiting in order.
  std::thread poster([&] {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(PostMessage(&dialog, WM_USER + 5, i, 10 * i), TRUE);
  });
  poster.join();
  ASSERT_TRUE(WaitFor([&] { return dialog.messages.size() == 3; }));
  EXPECT_EQ(dialog.messages, (std::vector<std::pair<int, int>>{{0, 0}, {1, 10}, {2, 20}}));
  EXPECT_EQ(PostMessage(nullptr, WM_USER + 5, 0, 0), FALSE);
}

TEST(WindowTimer, FiresUntilKilledAndOnceWhenKilledInItsHandler) {
  MessageLog dialog;
  dialog.kill_in_handler = 7;
  dialog.SetTimer(7, 1);
  dialog.SetTimer(8, 1);
  // Timer 8 is the clock: while it fires five times, timer 7 would fire as often were it alive.
  ASSERT_TRUE(WaitFor([&] { return dialog.fired[8] >= 5; }));
  EXPECT_EQ(dialog.fired[7], 1);
  EXPECT_EQ(dialog.KillTimer(8), TRUE);
  // Read after the kill with no event loop in between, so the count cannot move before it is
  // stored. Timer 9 then gives timer 8 the time in which it would have fired again.
  const int after_kill = dialog.fired[8];
  dialog.SetTimer(9, 1);
  ASSERT_TRUE(WaitFor([&] { return dialog.fired[9] >= 5; }));
  EXPECT_EQ(dialog.fired[8], after_kill);
  // A second kill finds no such timer and reports that.
  EXPECT_EQ(dialog.KillTimer(8), FALSE);
}

// Positions and sizes are in dialog units. The two check boxes differ on purpose in their styles:
// 1039 is disabled but a tab stop, 1040 is enabled, starts a group and is no tab stop, so a test
// can tell the styles apart.
const DialogTemplate kSmallDialog{
    100,
    u"Small",
    120,
    60,
    u"MS Shell Dlg",
    8,
    0,
    {{&MakeControl<Button>, IDOK, u"OK", 10, 40, 50, 14, WS_TABSTOP},
     {&MakeControl<Button>, IDCANCEL, u"Cancel", 65, 40, 50, 14, WS_TABSTOP},
     {&MakeControl<CheckBox>, 1039, u"Input Video", 10, 10, 80, 10, WS_TABSTOP | WS_DISABLED},
     {&MakeControl<CheckBox>, 1040, u"Output Video", 10, 25, 80, 10, WS_GROUP | BS_LEFTTEXT},
     {&MakeControl<CComboBoxRounded>, 1176, u"", 60, 10, 50, 100, WS_TABSTOP},
     {&MakeControl<CEditFlat>, 1140, u"500", 60, 25, 50, 12, WS_TABSTOP}}};

// One way to leave a modal dialog: end is run inside the dialog's loop, and result is what DoModal
// must then return.
struct ModalCase {
  const char* name;
  std::function<void(Dialog&)> end;
  int result;
};

TEST(Dialog, ModalRunReturnsTheIdOfTheButtonThatEndedIt) {
  const std::vector<ModalCase> cases = {
      {"OK clicked", [](Dialog& d) { QTest::mouseClick(d.GetDlgItem(IDOK), Qt::LeftButton); }, IDOK},
      {"Cancel clicked", [](Dialog& d) { QTest::mouseClick(d.GetDlgItem(IDCANCEL), Qt::LeftButton); }, IDCANCEL},
      {"Escape", [](Dialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, IDCANCEL},
      {"Enter on OK", [](Dialog& d) { QTest::keyClick(d.GetDlgItem(IDOK), Qt::Key_Return); }, IDOK},
  };
  for (const ModalCase& c : cases) {
    Dialog dialog;
    dialog.Create(kSmallDialog);
    // Queued before DoModal, which blocks; its loop runs the action. The dialog is the timer's
    // context, so the action cannot run on a dialog that is gone.
    QTimer::singleShot(0, &dialog, [&] { c.end(dialog); });
    EXPECT_EQ(dialog.DoModal(), c.result) << c.name;
  }
}

// Checks the whole path from template to control: id, class, text, styles and position. With base
// units of 6 x 13 the combo box at 60, 10 lands at x = 60 * 6 / 4 = 90 and y = 10 * 13 / 8 = 16,
// and its width of 50 becomes 75.
TEST(Dialog, ControlsAreFoundByIdWithTheirTemplateTextAndStyle) {
  Dialog dialog;
  dialog.Create(kSmallDialog);
  auto* ok = qobject_cast<Button*>(dialog.GetDlgItem(IDOK));
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(GetWindowText(ok), u"OK");
  EXPECT_EQ(GetDlgCtrlID(ok), IDOK);
  auto* input = qobject_cast<CheckBox*>(dialog.GetDlgItem(1039));
  ASSERT_NE(input, nullptr);
  EXPECT_FALSE(input->isEnabled());
  auto* output = qobject_cast<CheckBox*>(dialog.GetDlgItem(1040));
  ASSERT_NE(output, nullptr);
  EXPECT_TRUE(IsGroupStart(output));
  EXPECT_FALSE(IsGroupStart(input));
  EXPECT_FALSE(output->focusPolicy() & Qt::TabFocus);
  // A disabled control keeps its tab stop style; the two are independent.
  EXPECT_TRUE(input->focusPolicy() & Qt::TabFocus);
  // The box of a left-text check box sits at its right edge.
  const QImage box = output->grab().toImage();
  EXPECT_EQ(box.pixel(output->width() - 13, (output->height() - 11) / 2), LoadBitmapResource(218).pixel(0, 0));
  // A combo box is as high as its selection field, not its dropped list.
  EXPECT_EQ(dialog.GetDlgItem(1176)->geometry(), QRect(90, 16, 75, 20));
  auto* edit = qobject_cast<CEditFlat*>(dialog.GetDlgItem(1140));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->LineEdit()->text(), "500");
  SetWindowText(edit, u"750");
  EXPECT_EQ(GetWindowText(edit), u"750");
  EXPECT_EQ(dialog.GetDlgItem(1041), nullptr);
  EXPECT_EQ(GetWindowText(&dialog), u"Small");
  // The table names one control that exists and one that does not. The unknown id must be passed
  // over, and a control that is not listed keeps an empty tip.
  SetToolTipsFromTable(&dialog, {{1039, u"Show the input video"}, {1234, u"nobody"}});
  EXPECT_EQ(input->toolTip(), "Show the input video");
  EXPECT_TRUE(ok->toolTip().isEmpty());
}

// A width is multiplied by 6 / 4 and a height by 13 / 8, then rounded to the nearest pixel with
// halves going up: 333 gives 499.5 and so 500, 239 gives 388.375 and so 388, 60 gives 97.5 and so
// 98.
TEST(DialogUnits, TemplatesBecomeThePixelSizesOfTheirFont) {
  struct Case {
    const char* name;
    int cx, cy;
    int width, height;
  };
  // The dialog font (8 point, substituted) has base units 6 x 13, as on the system.
  const std::vector<Case> cases = {
      {"main dialog", 666, 369, 999, 600},
      {"configuration sheet", 333, 239, 500, 388},
      {"restart prompt", 201, 60, 302, 98},
  };
  for (const Case& c : cases) {
    Dialog dialog;
    dialog.Create(DialogTemplate{1, u"", c.cx, c.cy, u"MS Shell Dlg", 8, 0, {}});
    EXPECT_EQ(dialog.BaseUnits().x, 6) << c.name;
    EXPECT_EQ(dialog.BaseUnits().y, 13) << c.name;
    EXPECT_EQ(dialog.size(), QSize(c.width, c.height)) << c.name;
  }
  // The same rule for a rectangle: 10 and 50 become 15 and 75, 40 becomes 65, and 14 becomes
  // 22.75, rounded to 23.
  EXPECT_EQ(DialogUnitsToPixels(QRect(10, 40, 50, 14), {6, 13}), QRect(15, 65, 75, 23));
}

TEST(Fonts, AFaceThatIsNotInstalledIsDrawnWithItsSubstituteAtTheAskedHeightAndWeight) {
  struct Case {
    const char16_t* face;
    int height;
    int weight;
  };
  for (const Case& c : {Case{u"Tessarob", 17, 700}, Case{u"Tahoma", 11, 900}, Case{u"Tahoma", 11, 400},
                        Case{u"MS Shell Dlg", -11, 400}}) {
    const auto font = CreateFontByFace(c.face, c.height, c.weight);
    ASSERT_TRUE(font.has_value());
    // QFontInfo describes the font that is really used, while the QFont itself would only repeat
    // the face that was asked for.
    const QFontInfo info(*font);
    EXPECT_EQ(info.family(), "Liberation Sans");
    EXPECT_EQ(info.weight(), c.weight);
    // The sign of the height selects its meaning: a positive one is the height of the whole
    // character cell, a negative one the size of the characters without internal leading, so -11
    // must give 11 pixels.
    if (c.height > 0) {
      // Whole pixel sizes: the largest cell that is not higher than asked.
      EXPECT_LE(CellHeight(*font), c.height);
      // Together with the check above, a request for 17 accepts a cell of 16 or 17 pixels.
      EXPECT_GE(CellHeight(*font), c.height - 1);
    } else {
      EXPECT_EQ(info.pixelSize(), -c.height);
    }
  }
  // An installed face is used as it is.
  EXPECT_EQ(QFontInfo(*CreateFontByFace(u"DejaVu Sans", 13, 400)).family(), "DejaVu Sans");
}

TEST(MessageBox, YesNoFormAnswersIdYesAndIdNo) {
  for (const int answer : {IDYES, IDNO}) {
    QTimer::singleShot(0, [answer] {
      QWidget* box = QApplication::activeModalWidget();
      ASSERT_NE(box, nullptr);
      // The buttons of the box carry their answer id, written in decimal, as object name.
      QWidget* button = box->findChild<QWidget*>(QString::number(answer));
      ASSERT_NE(button, nullptr);
      QTest::mouseClick(button, Qt::LeftButton);
    });
    EXPECT_EQ(MessageBoxW(nullptr, u"Restart the services?", u"Monitor", MB_YESNO | MB_ICONQUESTION), answer);
  }
}

TEST(Screen, GrabsTheAskedAreaAtTheScreensDepth) {
  EXPECT_GE(GetScreenBitsPerPixel(), 24);
  // Right and bottom are exclusive: 110 - 10 = 100 wide and 70 - 20 = 50 high.
  const QImage area = GrabScreenArea(RECT{10, 20, 110, 70});
  EXPECT_EQ(area.size(), QSize(100, 50));
}

TEST(Window, RegionShapesTheWindowAndAnEmptyOneRestoresIt) {
  QWidget window;
  window.resize(100, 50);
  // The circle fills the left half of the window. Its centre at 25, 25 is inside, while 1, 1 lies
  // in the cut-off corner of the surrounding square.
  SetWindowRgn(&window, QRegion(0, 0, 50, 50, QRegion::Ellipse));
  EXPECT_FALSE(window.mask().contains(QPoint(1, 1)));
  EXPECT_TRUE(window.mask().contains(QPoint(25, 25)));
  SetWindowRgn(&window, QRegion());
  EXPECT_TRUE(window.mask().isEmpty());
}

TEST(FileDialogs, TheFolderChooserAnswersTheAcceptedFolderAndNothingOnCancel) {
  QTemporaryDir folder;
  ASSERT_TRUE(QDir(folder.path()).mkdir("Videos"));
  const QString videos = folder.filePath("Videos");
  for (const bool accept : {true, false}) {
    // Capturing by reference works because ChooseFolderPath does not return before the dialog is
    // closed, so accept and videos are still alive when this runs.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->windowTitle(), "Output folder");
      if (accept) {
        dialog->selectFile(videos);
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
      } else {
        QMetaObject::invokeMethod(dialog, "reject");
      }
    });
    const auto chosen = ChooseFolderPath(nullptr, u"Output folder", FromQString(folder.path()));
    if (accept) {
      ASSERT_TRUE(chosen.has_value());
      EXPECT_EQ(ToQString(*chosen), videos);
    } else {
      EXPECT_FALSE(chosen.has_value());
    }
  }
}

TEST(FileDialogs, TheFileChoosersAnswerTheFileTheUserAccepts) {
  QTemporaryDir folder;
  const QString profile = folder.filePath("startup.xml");
  QFile file(profile);
  // The file to open has to exist, so an empty one is made and closed first. The file for saving
  // is deliberately a new name.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  // Has to be called before the chooser it answers. The path is copied into the timer's function,
  // which runs after this one has returned.
  const auto accept_file = [](const QString& path) {
    QTimer::singleShot(0, [path] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      dialog->selectFile(path);
      QMetaObject::invokeMethod(dialog, "accept");
    });
  };
  accept_file(profile);
  const auto opened = ChooseFileToOpen(nullptr, u"Open Profile", u"Profiles (*.xml)", FromQString(folder.path()));
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(ToQString(*opened), profile);
  const QString saved = folder.filePath("new.xml");
  accept_file(saved);
  const auto chosen = ChooseFileToSave(nullptr, u"Save Profile", u"Profiles (*.xml)", FromQString(folder.path()));
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(ToQString(*chosen), saved);
}

TEST(Window, WaitCursorsNestAndTheLastEndRestoresTheCursor) {
  BeginWaitCursor();
  BeginWaitCursor();
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  // The first end takes away only one of the two cursors, so an override must still be in place.
  EndWaitCursor();
  EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
  EndWaitCursor();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
