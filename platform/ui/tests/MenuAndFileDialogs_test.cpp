// The menu bar from a template (commands to the owner, enable states from its update handler
// before a popup opens) and file filters of the Windows form in Qt's.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QWidget>

#include "platform/ui/FileDialogs.h"
#include "platform/ui/MenuBar.h"
#include "platform/win32/WideString.h"

namespace {

// Drives a MenuBar with two lambdas that work on the test's locals, one recording command ids and
// one deciding enable states, and then checks the conversion of file filters. Triggering an item
// passes its id to the first lambda, while a popup's aboutToShow or a call of UpdateItems runs the
// second.
TEST(MenuBarTest, ItemsSendTheirIdsAndTakeTheirEnableStateBeforeThePopupOpens) {
  QWidget owner;
  std::vector<int> commands;
  bool secondEnabled = true;
  MenuBar menu(&owner, {{u"&First", {{10, u"&One"}, {11, u"&Two"}}}, {u"&Second", {{20, u"T&hree"}}}},
               [&commands](int id) { commands.push_back(id); },
               [&secondEnabled](CommandState& state) {
                 // Items the handler leaves alone keep their state, so item 10 stays enabled
                 // throughout.
                 if (state.id == 11) state.Enable(secondEnabled);
               });
  ASSERT_EQ(menu.Popups().size(), 2u);
  EXPECT_EQ(menu.Popups()[1]->actions().size(), 1);
  ASSERT_NE(menu.Item(20), nullptr);
  EXPECT_EQ(menu.Item(30), nullptr);
  menu.Item(20)->trigger();
  menu.Item(10)->trigger();
  EXPECT_EQ(commands, (std::vector<int>{20, 10}));
  secondEnabled = false;
  // Emitting the signal by hand runs the update without opening a popup, which would need a shown
  // window.
  emit menu.Popups()[0]->aboutToShow();
  EXPECT_FALSE(menu.Item(11)->isEnabled());
  EXPECT_TRUE(menu.Item(10)->isEnabled());
  secondEnabled = true;
  menu.UpdateItems();
  EXPECT_TRUE(menu.Item(11)->isEnabled());
}

// The first two cases differ only in whether the label already carries its pattern; both must give
// the same text.
TEST(FileDialogsTest, WindowsFiltersInQtsForm) {
  const struct {
    const char16_t* windows;
    const char* qt;
  } cases[] = {
      {u"Profiles (*.xml)|*.xml||", "Profiles (*.xml)"},
      {u"Profiles|*.xml||", "Profiles (*.xml)"},
      {u"Media|*.flv;*.f4v|All files|*.*||", "Media (*.flv *.f4v);;All files (*.*)"},
      {u"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf16ToUtf8(QtFileFilter(c.windows)), c.qt) << c.qt;
}

}  // namespace
