/*
 * Builds popups from templates, keeps each command id as its action's data, and reports a chosen
 * item's id to the command handler. Opening a popup first runs the update handler over its items,
 * so their enabled state is fresh; UpdateItems does the same for all popups at once.
 */
#include "platform/ui/MenuBar.h"

#include <QAction>
#include <QMenu>

#include "platform/ui/QtText.h"

MenuBar::MenuBar(QWidget* owner, const std::vector<MenuPopupTemplate>& popups, std::function<void(int)> onCommand,
                 std::function<void(CommandState&)> onUpdate)
    : QMenuBar(owner), m_onCommand(std::move(onCommand)), m_onUpdate(std::move(onUpdate)) {
  // The window's own menu, also where the desktop would move menus to a global bar.
  setNativeMenuBar(false);
  for (const MenuPopupTemplate& popupTemplate : popups) {
    QMenu* popup = addMenu(ToQString(popupTemplate.text));
    m_popups.push_back(popup);
    for (const MenuItemTemplate& item : popupTemplate.items) {
      QAction* action = popup->addAction(ToQString(item.text));
      action->setData(item.id);
      connect(action, &QAction::triggered, this, [this, id = item.id] {
        if (m_onCommand) m_onCommand(id);
      });
    }
    connect(popup, &QMenu::aboutToShow, this, [this, popup] { UpdatePopup(popup); });
  }
}

QAction* MenuBar::Item(int id) const {
  for (QMenu* popup : m_popups) {
    for (QAction* action : popup->actions()) {
      if (action->data().toInt() == id) return action;
    }
  }
  return nullptr;
}

void MenuBar::UpdateItems() {
  for (QMenu* popup : m_popups) UpdatePopup(popup);
}

// Each state starts enabled, so an item the handler ignores becomes enabled; without a handler the
// items stay as they are.
void MenuBar::UpdatePopup(QMenu* popup) {
  if (!m_onUpdate) return;
  for (QAction* action : popup->actions()) {
    CommandState state{action->data().toInt(), true};
    m_onUpdate(state);
    action->setEnabled(state.enabled);
  }
}
