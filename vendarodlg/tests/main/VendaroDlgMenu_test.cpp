// The main dialog's look as it draws it itself: the owner-drawn menu (its items measured with
// the window's font, their text colours for whole, selected and greyed items, Open Profile grey
// while a server is up), the line over the menu bar's lower edge and the icon of the minimised
// window.
#include <QMenu>
#include <QMenuBar>

#include "platform/ui/CheckBox.h"
#include "platform/ui/Icons.h"
#include "platform/ui/testsupport/Probe.h"
#include "profile/panel/TabSettings.h"
#include "vendarodlg/MainMenu.h"
#include "vendarodlg/tests/main/MainDialogFixture.h"

namespace {

// The text colours for the three states and the background brush. They differ from each other, so
// counting exact pixels tells which state an item was drawn in.
constexpr QRgb kWhole = qRgb(0xC0, 0xC0, 0xC0);
constexpr QRgb kSelected = qRgb(0xFF, 0xFF, 0xFF);
constexpr QRgb kGreyed = qRgb(0x60, 0x60, 0x60);
constexpr QRgb kBrush = qRgb(0x2D, 0x2D, 0x2D);

// Fixture that checks the drawing by its pixels: a test grabs a popup or the bar as an image and
// counts the exact colours inside an item's rectangle.
class VendaroDlgMenuTest : public VendaroDlgTest {
 protected:
  QMenuBar* Bar() { return static_cast<QMenuBar*>(dialog->GetMenu()->Widget()); }
  QMenu* Popup(int position) { return static_cast<QMenu*>(dialog->GetMenu()->GetSubMenu(position)->Widget()); }
  // Finds an item by its command id, not its position; nullptr if the popup has none.
  QAction* Item(int popup, UINT id) {
    for (QAction* action : Popup(popup)->actions()) {
      if (action->property("lv_command_id").toUInt() == id) return action;
    }
    return nullptr;
  }
  // The colours of an item's text, and of nothing else, in a picture of its popup.
  void ExpectItemText(const QImage& image, int popup, UINT id, QRgb colour) {
    const QRect item = Popup(popup)->actionGeometry(Item(popup, id));
    // Smoothed edges of letters blend with the background, so only some pixels have the exact
    // colour. More than 10 shows that text was drawn in it, and none of the other two colours may
    // occur.
    EXPECT_GT(CountColour(image, item, colour), 10) << id;
    for (const QRgb other : {kWhole, kSelected, kGreyed}) {
      if (other != colour) {
        EXPECT_EQ(CountColour(image, item, other), 0) << id << " " << ColourName(other);
      }
    }
  }
};

TEST_F(VendaroDlgMenuTest, EveryItemIsMeasuredWithTheWindowsFont) {
  Start();
  const QFontMetrics metrics(dialog->font());
  for (int position = 0; position < 2; ++position) {
    QAction* popup = Bar()->actions()[position];
    // The bar adds no margin: the item is exactly as wide as its text in the dialog's font.
    EXPECT_EQ(Bar()->actionGeometry(popup).width(), metrics.horizontalAdvance(popup->text())) << position;
    int widest = 0;
    // A popup is as wide as its longest item, so the first item's width, checked below, speaks for
    // them all.
    for (QAction* item : Popup(position)->actions()) widest = std::max(widest, metrics.horizontalAdvance(item->text()));
    // The check-mark column comes in front of a popup's items.
    EXPECT_EQ(Popup(position)->actionGeometry(Popup(position)->actions()[0]).width(), widest + 14) << position;
  }
}

TEST_F(VendaroDlgMenuTest, ItemsAreDrawnWholeSelectedAndGreyedOnTheDialogsBrush) {
  Start();
  QMenu& file = *Popup(0);
  const QImage before = Grab(file);
  // A point near the lower edge, halfway across, where the background shows and no text.
  EXPECT_EQ(ColourAt(before, file.width() / 2, file.height() - 2), ColourName(kBrush));
  for (const UINT id : {kOpenProfileCommand, kSaveProfileCommand, kExitCommand}) ExpectItemText(before, 0, id, kWhole);

  file.setActiveAction(Item(0, kSaveProfileCommand));
  // The selected colour appears only in the first picture after the selection changes. The next
  // check grabs again and finds the whole colour, so the two lines cannot change places and no
  // other grab may come between them.
  ExpectItemText(Grab(file), 0, kSaveProfileCommand, kSelected);
  // Drawn again whole while it stays selected: the whole item's colour.
  ExpectItemText(Grab(file), 0, kSaveProfileCommand, kWhole);
  file.setActiveAction(Item(0, kExitCommand));
  // One picture serves all three checks, because a second grab would no longer show the selected
  // colour.
  const QImage moved = Grab(file);
  ExpectItemText(moved, 0, kSaveProfileCommand, kWhole);
  ExpectItemText(moved, 0, kExitCommand, kSelected);
  ExpectItemText(moved, 0, kOpenProfileCommand, kWhole);

  ASSERT_TRUE(dialog->GetMenu()->EnableMenuItem(kAboutCommand, false));
  ExpectItemText(Grab(*Popup(1)), 1, kAboutCommand, kGreyed);
  // Selecting a greyed item must not brighten it: grey wins over the selection.
  Popup(1)->setActiveAction(Item(1, kAboutCommand));
  ExpectItemText(Grab(*Popup(1)), 1, kAboutCommand, kGreyed);
  ExpectItemText(Grab(*Popup(1)), 1, kHelpCommand, kWhole);
}

TEST_F(VendaroDlgMenuTest, OpenProfileIsGreyWhileAServerIsConnectedOrReconnecting) {
  Start();
  CTabSettings& panel = *dialog->Panel();
  static_cast<CheckBox*>(panel.GetDlgItem(tabsettings::kStreamBox))->SetCheck(1);
  SetWindowText(panel.GetDlgItem(tabsettings::kUrl), u"rtmp://primary/live");
  SetWindowText(panel.GetDlgItem(tabsettings::kBackupUrl), u"rtmp://backup/live");
  const struct {
    const char* primary;
    int state;
    QRgb colour;
  } cases[] = {{"rtmp://primary/live", 0, kWhole}, {"rtmp://primary/live", 1, kGreyed},
               {"rtmp://primary/live", 2, kGreyed}, {"rtmp://backup/live", 1, kGreyed},
               {"rtmp://backup/live", 2, kGreyed}};
  for (const auto& c : cases) {
    // Both servers go down first, so that each case is decided by the one state set after it.
    engine.SetServerState("rtmp://primary/live", 0);
    engine.SetServerState("rtmp://backup/live", 0);
    engine.SetServerState(c.primary, c.state);
    const QImage image = Grab(*Popup(0));
    ExpectItemText(image, 0, kOpenProfileCommand, c.colour);
    // Save Profile does not depend on the servers. It stays whole in every case, which shows that
    // only the one item is greyed.
    ExpectItemText(image, 0, kSaveProfileCommand, kWhole);
  }
}

TEST_F(VendaroDlgMenuTest, TheSeparatorCoversTheLastRowAboveTheClientArea) {
  Start();
  const QRect client = dialog->ClientRect();
  // Leaves at least one row above the separator, so that the check of the area over it has
  // something to count.
  ASSERT_GT(client.top(), 1);
  EXPECT_EQ(client.height(), dialog->height() - Bar()->height());
  // Painted onto a white picture of its own rather than the window, so every pixel in the brush's
  // colour comes from the separator.
  QImage window(dialog->size(), QImage::Format_RGB32);
  window.fill(Qt::white);
  QPainter painter(&window);
  dialog->DrawCaptionSeparator(painter);
  painter.end();
  // The last row before the client area. If that began at row 21, the line would fill row 20, and
  // rows 0 to 19 and those from 21 on would have to stay white.
  const int y = client.top() - 1;
  EXPECT_EQ(CountColour(window, QRect(0, y, window.width(), 1), kBrush), window.width());
  EXPECT_EQ(CountColour(window, QRect(0, 0, window.width(), y), kBrush), 0);
  EXPECT_EQ(CountColour(window, QRect(0, client.top(), window.width(), client.height()), kBrush), 0);
  // Under the menu bar, as the bar shows it.
  const QImage bar = Grab(*Bar());
  EXPECT_EQ(CountColour(bar, QRect(0, bar.height() - 1, bar.width(), 1), kBrush), bar.width());
}

TEST_F(VendaroDlgMenuTest, TheMinimisedWindowShowsTheProgramIconInTheMiddle) {
  Start();
  EXPECT_FALSE(dialog->windowIcon().isNull());
  const QImage& icon = LoadIconResource(128);
  ASSERT_EQ(icon.width(), kSystemIconSize);
  // Compares addresses: the dialog hands out the loaded icon itself and not a copy.
  EXPECT_EQ(&dialog->OnQueryDragIcon(), &icon);
  const QRect client = dialog->ClientRect();
  // The icon's upper left corner when it is centred, in whole numbers: a client width of 400 gives
  // (400 - 31) / 2 = 184.
  const QPoint corner(client.left() + (client.width() - 31) / 2, client.top() + (client.height() - 31) / 2);
  const QPoint lens = corner + QPoint(16, 16);
  // The dialog's own painting, without its controls.
  const auto paintedAlone = [this] {
    QImage image(dialog->size(), QImage::Format_RGB32);
    // DrawWindowBackground without DrawChildren leaves the controls out; they would otherwise
    // cover the place where the icon is drawn.
    dialog->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return image;
  };
  // The counter-check: before it is minimised the window must not show the icon here, or the
  // comparison below would prove nothing.
  EXPECT_NE(ColourAt(paintedAlone(), lens.x(), lens.y()), ColourName(icon.pixel(16, 16)));
  dialog->showMinimized();
  const QImage minimised = paintedAlone();
  // Several points off the centre, so that an icon drawn a little out of place or scaled is
  // noticed.
  for (const QPoint at : {QPoint(16, 16), QPoint(13, 13), QPoint(3, 16), QPoint(16, 9)}) {
    EXPECT_EQ(ColourAt(minimised, corner.x() + at.x(), corner.y() + at.y()), ColourName(icon.pixel(at)))
        << at.x() << "," << at.y();
  }
  // The icon's transparent corner shows the dialog's brush.
  EXPECT_EQ(ColourAt(minimised, corner.x(), corner.y()), ColourName(kBrush));
}

}  // namespace
