#pragma once
// A window's menu: a menu bar of popups whose items carry command ids (a chosen item is the
// window's WM_COMMAND), and the owner-drawn protocol of its items. The bar lies along the top of
// its window, above the client area, where the system's menu bar lies in the frame.
#include <QPainter>
#include <QWidget>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/Types.h"

constexpr UINT ODT_MENU = 1;
// What changed when an item is drawn.
constexpr UINT ODA_DRAWENTIRE = 0x1;
constexpr UINT ODA_SELECT = 0x2;
// The item's state when it is drawn.
constexpr UINT ODS_SELECTED = 0x1;
constexpr UINT ODS_GRAYED = 0x2;
constexpr UINT ODS_DISABLED = 0x4;
constexpr UINT ODS_FOCUS = 0x10;
constexpr UINT ODS_HOTLIGHT = 0x40;
// GetMenuItemID of a popup item.
constexpr UINT kPopupItemId = 0xFFFFFFFF;

class Menu;

struct MEASUREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemWidth;   // the owner sets it; popup items get the check-mark column added
  UINT itemHeight;  // preset to the menu's item height
  DWORD_PTR itemData;
};

struct DRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  const Menu* hwndItem;  // the menu that holds the item
  QPainter* hDC;         // with the menu's font; the item is already filled with the menu's brush
  RECT rcItem;
  DWORD_PTR itemData;
};

// One item of a menu template: a command (id and text) or a popup (text and its items).
struct MenuItemTemplate {
  UINT id;
  std::u16string_view text;
  std::vector<MenuItemTemplate> popup;
};

struct MenuTemplate {
  int id;
  std::vector<MenuItemTemplate> items;
};

// A menu bar or one of its popups, by item position.
class Menu {
 public:
  explicit Menu(QWidget* widget) : widget_(widget) {}

  int GetMenuItemCount() const;
  // kPopupItemId for a popup item.
  UINT GetMenuItemID(int position) const;
  // Null for a command.
  Menu* GetSubMenu(int position) const;
  // The item's text; an owner-drawn item keeps it.
  std::u16string GetMenuString(int position) const;
  // MF_OWNERDRAW: the window measures and draws the item; data comes back in the structures.
  void ModifyMenuOwnerDrawn(int position, DWORD_PTR itemData);
  // MENUINFO's background brush.
  void SetMenuBackground(QRgb brush);
  // MF_BYCOMMAND, looking into the popups too (MF_ENABLED or MF_GRAYED); false without such an item.
  bool EnableMenuItem(UINT id, bool enable);

  // The QMenuBar or QMenu, for the tests' eyes.
  QWidget* Widget() const { return widget_; }
  void AddSubMenu(std::unique_ptr<Menu> sub) { subs_.push_back(std::move(sub)); }

 private:
  QWidget* widget_;
  std::vector<std::unique_ptr<Menu>> subs_;
};

// The state an update handler gives a command just before its menu opens (MFC's command UI).
struct CommandState {
  UINT id = 0;
  bool enabled = true;
  void Enable(bool on) { enabled = on; }
};

class Dialog;
// Builds the template's bar along the top of the window; its owner-drawn items are measured and
// drawn through the window's OnMeasureItem and OnDrawItem.
std::unique_ptr<Menu> CreateMenuBar(Dialog* window, const MenuTemplate& menu);
