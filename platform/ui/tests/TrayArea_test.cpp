// The tray area on the offscreen platform: the icons kept per window and id, their tips, and the
// mouse reaching the window as the callback message.
#include <gtest/gtest.h>

#include <QSystemTrayIcon>
#include <QTest>
#include <utility>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/TrayArea.h"

namespace {

// Stores the messages in the order they arrive and reports each as handled.
class RecordingWindow : public Dialog {
 public:
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    received.push_back({message, wParam, lParam});
    return true;
  }
  struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::vector<Message> received;
};

// The id 7 and the callback message are the same in each call, so calls for one window concern the
// same icon and differ only in tip and colour.
NOTIFYICONDATA Icon(QWidget* window, std::u16string tip, QColor colour) {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(colour);
  return {window, 7, WM_APP + 1, image, std::move(tip)};
}

TEST(TrayAreaTest, IconsAreKeptUntilDeletedOrTheirWindowGoes) {
  // On the heap, so that the test can delete it while its icon is still shown.
  auto* window = new RecordingWindow;
  NOTIFYICONDATA shown;
  EXPECT_FALSE(Shell_NotifyIcon(NIM_MODIFY, Icon(window, u"none yet", Qt::red)));
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, Icon(window, u"first", Qt::red)));
  ASSERT_TRUE(GetNotifyIcon(window, 7, shown));
  EXPECT_EQ(shown.szTip, u"first");
  EXPECT_EQ(shown.hIcon.pixel(0, 0), QColor(Qt::red).rgba());
  // The same window with another id finds nothing: both are part of the key.
  EXPECT_FALSE(GetNotifyIcon(window, 8, shown));

  const std::u16string longTip(80, u'x');
  ASSERT_TRUE(Shell_NotifyIcon(NIM_MODIFY, Icon(window, longTip, Qt::green)));
  ASSERT_TRUE(GetNotifyIcon(window, 7, shown));
  // The tip of 80 characters is cut to its first 63, and the Qt icon below must show the shortened
  // one.
  EXPECT_EQ(shown.szTip, longTip.substr(0, 63));
  EXPECT_EQ(shown.hIcon.pixel(0, 0), QColor(Qt::green).rgba());
  EXPECT_EQ(window->findChild<QSystemTrayIcon*>()->toolTip().size(), 63);

  ASSERT_TRUE(Shell_NotifyIcon(NIM_DELETE, Icon(window, u"", Qt::red)));
  EXPECT_FALSE(GetNotifyIcon(window, 7, shown));
  EXPECT_FALSE(Shell_NotifyIcon(NIM_DELETE, Icon(window, u"", Qt::red)));

  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, Icon(window, u"again", Qt::red)));
  delete window;
  // The pointer is dangling here and serves only as a key, so the lookup must not dereference it.
  EXPECT_FALSE(GetNotifyIcon(window, 7, shown));
}

TEST(TrayAreaTest, MouseReachesTheWindowAsTheCallbackMessage) {
  RecordingWindow window;
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, Icon(&window, u"tip", Qt::red)));
  QSystemTrayIcon* icon = window.findChild<QSystemTrayIcon*>();
  ASSERT_NE(icon, nullptr);
  // The signal is emitted by hand in place of real clicks on a tray.
  for (auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick, QSystemTrayIcon::Context,
                      QSystemTrayIcon::MiddleClick})
    emit icon->activated(reason);
  QTest::qWait(20);
  // Four activations give three messages: the middle click has no counterpart in the list below
  // and is not passed on.
  ASSERT_EQ(window.received.size(), 3u);
  const LPARAM mouse[] = {WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONUP};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(window.received[i].message, WM_APP + 1u);
    EXPECT_EQ(window.received[i].wParam, 7u);
    EXPECT_EQ(window.received[i].lParam, mouse[i]);
  }
  // Registered names are compared without regard to case, so both spellings give the same number.
  EXPECT_EQ(RegisterWindowMessageW(u"TaskbarCreated"), RegisterWindowMessageW(u"taskbarcreated"));
  EXPECT_NE(RegisterWindowMessageW(u"TaskbarCreated"), RegisterWindowMessageW(u"Other"));
  // Registered messages start at 0xC000, above the WM_APP range that the callback message comes
  // from.
  EXPECT_GE(RegisterWindowMessageW(u"Other"), 0xC000u);
}

}  // namespace
