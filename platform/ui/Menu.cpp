/*
 * Builds a Qt menu bar from a template and lets the window measure and draw the items marked as
 * owner-drawn. Fill creates the widgets and a parallel tree of Menu objects; ids, item data and
 * brushes travel as dynamic properties on the actions and widgets. When Qt sizes or paints an
 * item, the widget puts the action into the style option, and OwnerDrawStyle reads its properties
 * and calls the window. Qt's parent links own the widgets, while the Menu tree belongs to the
 * caller of CreateMenuBar and must live as long as they can paint.
 */
#include "platform/ui/Menu.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPaintEvent>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include "platform/ui/Dialog.h"
#include "platform/ui/QtText.h"

namespace {
// Kept on the actions and the menus' widgets.
constexpr char kCommandId[] = "lv_command_id";
constexpr char kOwnerDrawn[] = "lv_owner_drawn";
constexpr char kItemData[] = "lv_item_data";
constexpr char kDrawnSelected[] = "lv_drawn_selected";
constexpr char kMenu[] = "lv_menu";
constexpr char kBackground[] = "lv_menu_background";

// The column Windows adds in front of an owner-drawn popup item for its check mark.
constexpr int kCheckMarkWidth = 14;

// The style hands the items' sizes and drawing only the action; the menus tell it which.
class OwnerDrawnBar : public QMenuBar {
 public:
  explicit OwnerDrawnBar(Dialog* window) : QMenuBar(window), window_(window) {}

 protected:
  void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override {
    QMenuBar::initStyleOption(option, action);
    // Set after the base call, which fills in the whole option and would put the widget back here.
    option->styleObject = const_cast<QAction*>(action);
  }
  void paintEvent(QPaintEvent* event) override {
    QMenuBar::paintEvent(event);
    // The frame strip is painted: the window draws over it (WM_NCPAINT's default, then its own).
    QPainter painter(this);
    window_->OnNcPaint(painter);
  }

 private:
  Dialog* window_;
};

class OwnerDrawnPopup : public QMenu {
 public:
  using QMenu::QMenu;

 protected:
  void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override {
    QMenu::initStyleOption(option, action);
    option->styleObject = const_cast<QAction*>(action);
  }
};

// The Menu that Fill stored on the widget; null without a widget or when none was stored.
const Menu* MenuOf(const QWidget* widget) {
  return widget == nullptr ? nullptr : static_cast<const Menu*>(widget->property(kMenu).value<void*>());
}

// False means nothing was painted, and the callers fall back to Qt's drawing or the palette's
// window colour.
bool FillsWithBrush(const QWidget* widget, QPainter* painter, const QRect& area) {
  if (widget == nullptr || !widget->property(kBackground).isValid()) return false;
  painter->fillRect(area, QColor(widget->property(kBackground).value<QRgb>()));
  return true;
}

// Sizes and draws the owner-drawn items through their window; the menus' panels take the brush.
class OwnerDrawStyle : public QProxyStyle {
 public:
  explicit OwnerDrawStyle(Dialog* window) : window_(window) {}

  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override {
    const QAction* action = OwnerDrawnAction(type == CT_MenuItem || type == CT_MenuBarItem, option);
    if (action == nullptr) return QProxyStyle::sizeFromContents(type, option, size, widget);
    // With a font height of 15 the preset item height is 21. An owner width of 50 becomes 64 in a
    // popup but stays 50 in the bar, which has no check-mark column.
    MEASUREITEMSTRUCT item{ODT_MENU, 0, CommandId(action), 0, static_cast<UINT>(DefaultHeight(widget)),
                           action->property(kItemData).value<DWORD_PTR>()};
    window_->OnMeasureItem(0, item);
    const int check = type == CT_MenuItem ? kCheckMarkWidth : 0;
    return QSize(static_cast<int>(item.itemWidth) + check, static_cast<int>(item.itemHeight));
  }

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    if (element == CE_MenuBarEmptyArea || element == CE_MenuEmptyArea) {
      if (FillsWithBrush(widget, painter, option->rect)) return;
    }
    QAction* action = const_cast<QAction*>(OwnerDrawnAction(element == CE_MenuItem || element == CE_MenuBarItem, option));
    if (action == nullptr) return QProxyStyle::drawControl(element, option, painter, widget);
    if (!FillsWithBrush(widget, painter, option->rect)) painter->fillRect(option->rect, option->palette.window());
    const bool bar = element == CE_MenuBarItem;
    const bool open = (option->state & State_Sunken) != 0;
    // In the bar only an item with its popup open counts as selected; one that is merely
    // highlighted is reported as ODS_HOTLIGHT instead. In a popup the highlight alone is enough.
    const bool selected = (option->state & State_Selected) != 0 && (!bar || open);
    UINT state = selected ? ODS_SELECTED : 0;
    if (bar && (option->state & State_Selected) && !open) state |= ODS_HOTLIGHT;
    if (!(option->state & State_Enabled)) state |= ODS_GRAYED | ODS_DISABLED;
    // A change of selection alone is told as such; every other drawing is the whole item.
    const QVariant drawn = action->property(kDrawnSelected);
    // An invalid property means the item has not been drawn yet, or not since its popup last
    // opened, so there is no earlier selection to compare with.
    const UINT what = drawn.isValid() && drawn.toBool() != selected ? ODA_SELECT : ODA_DRAWENTIRE;
    action->setProperty(kDrawnSelected, selected);
    // The painter goes on to draw the rest of the menu, so what the owner changes on it is undone
    // after the call.
    painter->save();
    painter->setFont(widget != nullptr ? widget->font() : painter->font());
    // QRect::right() is the last pixel inside, RECT's right the first one outside: an item 20 wide
    // at 0 has right() 19 and is handed over as 20.
    DRAWITEMSTRUCT item{ODT_MENU, 0, CommandId(action), what, state, MenuOf(widget), painter,
                        RECT{option->rect.left(), option->rect.top(), option->rect.right() + 1, option->rect.bottom() + 1},
                        action->property(kItemData).value<DWORD_PTR>()};
    window_->OnDrawItem(0, item);
    painter->restore();
  }

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (element == PE_PanelMenuBar || element == PE_PanelMenu || element == PE_FrameMenu) {
      if (FillsWithBrush(widget, painter, option->rect)) return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }

 private:
  // Null sends the caller to the normal Qt path. Other elements may carry a widget as styleObject,
  // so the option is only looked at for menu items, and an item never marked lacks the property.
  static const QAction* OwnerDrawnAction(bool menuItem, const QStyleOption* option) {
    if (!menuItem) return nullptr;
    const auto* action = qobject_cast<const QAction*>(option->styleObject);
    return action != nullptr && action->property(kOwnerDrawn).toBool() ? action : nullptr;
  }
  // Fill gives popup items no command id, so they report kPopupItemId, as in GetMenuItemID.
  static UINT CommandId(const QAction* action) {
    const QVariant id = action->property(kCommandId);
    return id.isValid() ? id.toUInt() : kPopupItemId;
  }
  // The height the system gives a menu item before the owner measures it.
  static int DefaultHeight(const QWidget* widget) {
    return (widget != nullptr ? widget->fontMetrics().height() : 13) + 6;
  }

  Dialog* window_;
};

// Adds the items in template order, calling itself for each popup. Each item also appends one
// entry to the Menu, null for a command, so that action positions and subs_ positions agree: a
// popup followed by a command gives one submenu and one null. The Menu's address kept on the
// widget stays right when its unique_ptr is moved.
void Fill(Dialog* window, QStyle* style, QWidget* widget, Menu& menu, const std::vector<MenuItemTemplate>& items) {
  widget->setProperty(kMenu, QVariant::fromValue<void*>(&menu));
  widget->setStyle(style);
  for (const MenuItemTemplate& item : items) {
    if (!item.popup.empty()) {
      auto* popup = new OwnerDrawnPopup(ToQString(item.text), widget);
      // A popup is a window of its own: it writes with its window's font.
      popup->setFont(window->font());
      auto sub = std::make_unique<Menu>(popup);
      Fill(window, style, popup, *sub, item.popup);
      // A popup opens with every item drawn whole.
      QObject::connect(popup, &QMenu::aboutToShow, popup, [popup] {
        for (QAction* action : popup->actions()) action->setProperty(kDrawnSelected, QVariant());
      });
      widget->addAction(popup->menuAction());
      menu.AddSubMenu(std::move(sub));
      continue;
    }
    auto* action = new QAction(ToQString(item.text), widget);
    action->setProperty(kCommandId, item.id);
    const int id = static_cast<int>(item.id);
    QObject::connect(action, &QAction::triggered, window, [window, id] { window->MenuCommand(id); });
    widget->addAction(action);
    menu.AddSubMenu(nullptr);
  }
}

// Null for a position out of range, which the Menu methods check for.
QAction* ActionAt(QWidget* widget, int position) {
  const QList<QAction*> actions = widget->actions();
  return position >= 0 && position < actions.size() ? actions[position] : nullptr;
}
}  // namespace

int Menu::GetMenuItemCount() const { return static_cast<int>(widget_->actions().size()); }

// A position out of range also yields kPopupItemId, so that value alone does not prove there is a
// popup.
UINT Menu::GetMenuItemID(int position) const {
  const QAction* action = ActionAt(widget_, position);
  if (action == nullptr || action->menu() != nullptr) return kPopupItemId;
  return action->property(kCommandId).toUInt();
}

Menu* Menu::GetSubMenu(int position) const {
  return position >= 0 && position < static_cast<int>(subs_.size()) ? subs_[position].get() : nullptr;
}

std::u16string Menu::GetMenuString(int position) const {
  const QAction* action = ActionAt(widget_, position);
  return action == nullptr ? std::u16string() : FromQString(action->text());
}

void Menu::ModifyMenuOwnerDrawn(int position, DWORD_PTR itemData) {
  if (QAction* action = ActionAt(widget_, position)) {
    action->setProperty(kOwnerDrawn, true);
    action->setProperty(kItemData, QVariant::fromValue(itemData));
    // The item's size is the owner's now: the menu lays its items out again.
    QEvent changed(QEvent::StyleChange);
    // sendEvent delivers before it returns, so the event may live on the stack.
    QCoreApplication::sendEvent(widget_, &changed);
    widget_->updateGeometry();
  }
}

// Reaches this widget alone; each popup needs a call on its own Menu.
void Menu::SetMenuBackground(QRgb brush) {
  widget_->setProperty(kBackground, QVariant::fromValue(brush));
  widget_->update();
}

// Searches depth first and stops at the first match, so a second item with the same id keeps its
// state.
bool Menu::EnableMenuItem(UINT id, bool enable) {
  for (int position = 0; position < GetMenuItemCount(); ++position) {
    if (Menu* sub = GetSubMenu(position)) {
      if (sub->EnableMenuItem(id, enable)) return true;
    } else if (GetMenuItemID(position) == id) {
      ActionAt(widget_, position)->setEnabled(enable);
      return true;
    }
  }
  return false;
}

std::unique_ptr<Menu> CreateMenuBar(Dialog* window, const MenuTemplate& menu) {
  auto* style = new OwnerDrawStyle(window);
  // QWidget::setStyle does not take ownership, so the window is made the style's parent and
  // deletes it.
  style->setParent(window);
  auto* bar = new OwnerDrawnBar(window);
  // A native bar would be drawn by the desktop and bypass the style.
  bar->setNativeMenuBar(false);
  auto top = std::make_unique<Menu>(bar);
  Fill(window, style, bar, *top, menu.items);
  return top;
}
