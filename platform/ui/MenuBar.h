#pragma once
// A window's menu from a template: popups of items with command ids. Choosing an item hands its
// id to the owner's command handler; just before a popup opens, the owner's update handler says
// for each item whether it is enabled.
#include <QMenuBar>
#include <functional>
#include <string>
#include <vector>

struct MenuItemTemplate {
  int id;
  std::u16string text;  // "&" marks the mnemonic
};

struct MenuPopupTemplate {
  std::u16string text;
  std::vector<MenuItemTemplate> items;
};

// The state of one command as its update handler sets it.
struct CommandState {
  int id = 0;
  bool enabled = true;
  void Enable(bool on) { enabled = on; }
};

class MenuBar : public QMenuBar {
 public:
  MenuBar(QWidget* owner, const std::vector<MenuPopupTemplate>& popups, std::function<void(int)> onCommand,
          std::function<void(CommandState&)> onUpdate);

  // The item of that command, null when the menu has none.
  QAction* Item(int id) const;
  // Runs the update handler over every item, as opening its popup does.
  void UpdateItems();
  // The popups in their order.
  std::vector<QMenu*> Popups() const { return m_popups; }

 private:
  void UpdatePopup(QMenu* popup);

  std::function<void(int)> m_onCommand;
  std::function<void(CommandState&)> m_onUpdate;
  std::vector<QMenu*> m_popups;
};
