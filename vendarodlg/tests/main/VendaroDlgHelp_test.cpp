// The help from the menu with the help client beside the program: its page reaches xdg-open (a
// stand-in first on PATH that records what it is asked to open) and no message is shown.
#include <QAction>
#include <algorithm>
#include <fstream>

#include "platform/ui/Menu.h"
#include "platform/win32/ModuleFileName.h"
#include "vendarodlg/tests/main/MainDialogFixture.h"

namespace {

TEST_F(VendaroDlgTest, HelpOpensThePageBesideTheProgram) {
  const std::filesystem::path bin = folder.Path() / "bin";
  const std::filesystem::path record = folder.Path() / "opened.txt";
  std::filesystem::create_directories(bin);
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << record.string() << "'\n";
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
  const auto waitForPages = [&record](long count) {
    for (int i = 0; i < 500 && std::ranges::count(lvtest::ReadWholeFile(record), '\n') < count; ++i) {
      Settle();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  Start();
  for (QAction* action : dialog->GetMenu()->GetSubMenu(1)->Widget()->actions()) {
    if (action->property("lv_command_id").toUInt() == kHelpCommand) action->trigger();
  }
  waitForPages(1);
  // The next press waits for the first help thread.
  dialog->OnHelp();
  waitForPages(2);
  WCHAR program[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  const std::string page = (std::filesystem::path(Utf16ToUtf8(program)).parent_path() / "help" / "Lumivex.html").string();
  EXPECT_EQ(lvtest::ReadWholeFile(record), page + "\n" + page + "\n");
  EXPECT_TRUE(dialog->shown.empty());
}

}  // namespace
