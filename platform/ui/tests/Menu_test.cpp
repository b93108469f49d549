// The layer's menus: a template's bar along the top of its window, commands to the window, the
// owner-drawn protocol (the preset height, the width the owner gives, the item's state and what
// changed, the menu's brush under the item) and greyed items.
#include <gtest/gtest.h>

#include <QMenu>
#include <QMenuBar>

#include "platform/ui/Dialog.h"
#include "platform/ui/testsupport/Probe.h"

namespace {

// Exercises a Dialog's menu through a window subclass that records what reaches it. The
// constructor creates the window and attaches the menu; triggering an action ends in OnCommand,
// while measuring and painting owner-drawn items goes through OnMeasureItem and OnDrawItem. The
// tests reach the Qt widgets by casting Widget() and compare the recorded structures with Qt's
// geometry and the grabbed pixels.
constexpr QRgb kBrush = qRgb(0x2D, 0x2D, 0x2D);

const MenuTemplate kMenu{7, {{0, u"&File", {{11, u"&Open", {}}, {12, u"E&xit", {}}}}, {21, u"&Now", {}}}};

class OwnerDrawnWindow : public Dialog {
 public:
  OwnerDrawnWindow() {
    Create(DialogTemplate{1, u"Menu", 200, 100, u"MS Shell Dlg", 8, 0, {}});
    SetMenu(kMenu);
  }
  std::vector<int> commands;
  std::vector<DRAWITEMSTRUCT> drawn;
  UINT presetHeight = 0;

  // The height that comes in is saved before it is overwritten. The width depends on the item's
  // data, so data 5 asks for 45 and data 9 for 49.
  void OnMeasureItem(int, MEASUREITEMSTRUCT& item) override {
    presetHeight = item.itemHeight;
    item.itemWidth = 40 + item.itemData;
    item.itemHeight = 22;
  }
  // Only a 4 x 4 corner is painted, so that the rest of the item still shows what the menu put
  // under it.
  void OnDrawItem(int, DRAWITEMSTRUCT& item) override {
    drawn.push_back(item);
    item.hDC->fillRect(QRect(item.rcItem.left, item.rcItem.top, 4, 4), QColor(0xFF, 0, 0));
  }

 protected:
  void OnCommand(int id) override { commands.push_back(id); }
};

TEST(Menus, TheTemplatesItemsByPositionAndTheClientAreaBelowTheBar) {
  OwnerDrawnWindow window;
  Menu& bar = *window.GetMenu();
  ASSERT_EQ(bar.GetMenuItemCount(), 2);
  EXPECT_EQ(bar.GetMenuItemID(0), kPopupItemId);
  EXPECT_EQ(bar.GetMenuItemID(1), 21u);
  EXPECT_EQ(bar.GetSubMenu(1), nullptr);
  ASSERT_NE(bar.GetSubMenu(0), nullptr);
  EXPECT_EQ(bar.GetSubMenu(0)->GetMenuItemID(1), 12u);
  EXPECT_TRUE(bar.GetMenuString(0) == u"&File");
  EXPECT_TRUE(bar.GetMenuString(5).empty());
  const QRect client = window.ClientRect();
  EXPECT_EQ(client.top(), bar.Widget()->height());
  EXPECT_GT(client.top(), 0);
  // QRect::bottom() is the last row inside the rectangle, hence the height less one.
  EXPECT_EQ(client.bottom(), window.height() - 1);
  window.resize(300, 150);
  EXPECT_EQ(bar.Widget()->width(), 300);
}

TEST(Menus, AChosenItemIsTheWindowsCommandAndAGreyedOneIsNot) {
  OwnerDrawnWindow window;
  Menu& bar = *window.GetMenu();
  auto* file = static_cast<QMenu*>(bar.GetSubMenu(0)->Widget());
  file->actions()[1]->trigger();
  static_cast<QMenuBar*>(bar.Widget())->actions()[1]->trigger();
  EXPECT_EQ(window.commands, (std::vector<int>{12, 21}));
  // The call goes to the bar although item 12 sits in the File popup: ids are looked up through
  // the submenus, and the result tells whether one was found.
  EXPECT_TRUE(bar.EnableMenuItem(12, false));
  EXPECT_FALSE(bar.EnableMenuItem(99, false));
  // A disabled QAction ignores trigger(), so the count stays at two.
  file->actions()[1]->trigger();
  EXPECT_EQ(window.commands.size(), 2u);
}

TEST(Menus, OwnerDrawnItemsAreMeasuredAndDrawnByTheirWindowOnTheMenusBrush) {
  OwnerDrawnWindow window;
  Menu& bar = *window.GetMenu();
  Menu& file = *bar.GetSubMenu(0);
  file.SetMenuBackground(kBrush);
  file.ModifyMenuOwnerDrawn(0, 5);
  file.ModifyMenuOwnerDrawn(1, 9);
  auto& popup = static_cast<QMenu&>(*file.Widget());
  QAction* open = popup.actions()[0];
  // The widest item's width and the check-mark column; the owner's height.
  EXPECT_EQ(popup.actionGeometry(open).width(), 40 + 9 + 14);
  EXPECT_EQ(popup.actionGeometry(open).height(), 22);
  EXPECT_EQ(window.presetHeight, static_cast<UINT>(popup.fontMetrics().height() + 6));

  // Greyed before the grab, so that the second recorded item carries the disabled state and the
  // first carries none.
  bar.EnableMenuItem(12, false);
  QImage image = Grab(popup);
  ASSERT_EQ(window.drawn.size(), 2u);
  const DRAWITEMSTRUCT& first = window.drawn[0];
  EXPECT_EQ(first.CtlType, ODT_MENU);
  EXPECT_EQ(first.itemID, 11u);
  EXPECT_EQ(first.itemData, 5u);
  EXPECT_EQ(first.hwndItem, &file);
  EXPECT_EQ(first.itemAction, ODA_DRAWENTIRE);
  EXPECT_EQ(first.itemState, 0u);
  EXPECT_EQ(window.drawn[1].itemState, ODS_GRAYED | ODS_DISABLED);
  const QRect item = popup.actionGeometry(open);
  EXPECT_EQ(first.rcItem.left, item.left());
  // rcItem ends one past the last row, whereas QRect's bottom is the last row itself.
  EXPECT_EQ(first.rcItem.bottom, item.bottom() + 1);
  // The owner's pixels over the menu's brush.
  EXPECT_EQ(ColourAt(image, item.left(), item.top()), "#FF0000");
  EXPECT_EQ(ColourAt(image, item.left() + 10, item.top() + 10), ColourName(kBrush));
  EXPECT_EQ(ColourAt(image, popup.width() / 2, popup.height() - 1), ColourName(kBrush));

  // Selected: told as a change of selection, then drawn whole while it stays so.
  popup.setActiveAction(open);
  window.drawn.clear();
  Grab(popup);
  ASSERT_FALSE(window.drawn.empty());
  EXPECT_EQ(window.drawn[0].itemState, ODS_SELECTED);
  EXPECT_EQ(window.drawn[0].itemAction, ODA_SELECT);
  // The change of selection is reported in the first painting only, so a second grab is needed to
  // see the plain redraw.
  window.drawn.clear();
  Grab(popup);
  EXPECT_EQ(window.drawn[0].itemAction, ODA_DRAWENTIRE);
}

}  // namespace
