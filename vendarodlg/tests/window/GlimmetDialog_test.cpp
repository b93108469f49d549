// The opt-in rules against the usage-tracking stand-in's opt-in file and the settings store's
// file, in a temporary XDG_CONFIG_HOME: when the dialog shows, and what each answer leaves.
#include "vendarodlg/GlimmetDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "media/framework/testsupport/TestFolder.h"
#include "platform/ui/CheckBox.h"
#include "platform/vendor/Trackora.h"
#include "platform/win32/Registry.h"

namespace {

// Checks when the opt-in dialog appears and what an answer leaves in two places: the tracker's
// opt-in state and the GlimmetDND registry value. Both live below a temporary folder that SetUp
// names in XDG_CONFIG_HOME, so nothing may touch them earlier. The table test prepares both, calls
// Ask and reads both back. Ask has to arrange the answer before it starts the dialog, because the
// modal call does not return until the dialog is closed.
enum class Answer { Participate, Decline, DeclineForGood };

class GlimmetDialogTest : public testing::Test {
 protected:
  // setenv copies the string, so the temporary path may go away afterwards; the last argument
  // replaces a value that is already set.
  void SetUp() override { setenv("XDG_CONFIG_HOME", folder_.Path().c_str(), 1); }
  void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

  std::filesystem::path Store() const { return folder_.Path() / "Quenmark/Lumivex 3.1"; }
  // This is the lower-case form of the key that SetDoNotAsk and DoNotAsk open, so the path and
  // those names have to change together.
  std::filesystem::path KeyFile() const { return Store() / "registry/HKCU/software/quenmark/quenmark lumivex.key"; }

  // The opt-in state as the stand-in keeps it: -1 is no answer yet.
  void SetState(int state) {
    // No answer is the absence of the file, not a stored -1. Removing a file that does not exist
    // is no error.
    if (state < 0) {
      std::filesystem::remove(Store() / "trackora_optin");
    } else {
      UTSetOptIn(state);
    }
  }
  void SetDoNotAsk(std::optional<DWORD> value) {
    // Removing the file first keeps the value of an earlier case from showing through, and it is
    // all that a case without a value needs.
    std::filesystem::remove(KeyFile());
    if (!value) return;
    HKEY key = nullptr;
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quenmark\\Quenmark Lumivex", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              0);
    RegSetValueExW(key, u"GlimmetDND", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*value), 4);
    RegCloseKey(key);
  }
  // Gives no value both when the key cannot be opened and when the value cannot be read, so a
  // stored 0 stays distinct from a missing one.
  std::optional<DWORD> DoNotAsk() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Quenmark\\Quenmark Lumivex", 0, KEY_READ, &key) != 0)
      return std::nullopt;
    DWORD value = 0, size = 4;
    const LSTATUS read = RegQueryValueExW(key, u"GlimmetDND", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    if (read != 0) return std::nullopt;
    return value;
  }

  // Runs AskOptIn; when the dialog shows, notes its status line and answers it.
  bool Ask(bool atStartup, Answer answer) {
    bool shown = false;
    QTimer poll;
    // The timer fires inside the dialog's own event loop, the only place where the dialog can be
    // answered while AskOptIn blocks.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<GlimmetDialog*>(QApplication::activeModalWidget());
      // Ticks before the dialog is up find no modal window, and ticks after the answer are stopped
      // by the flag, so it is answered once.
      if (!dialog || shown) return;
      shown = true;
      // Status and focus are read before the clicks, since the last click closes the dialog.
      status_ = qobject_cast<QLabel*>(dialog->GetDlgItem(1343))->text();
      focus_ = dialog->focusWidget() == dialog->GetDlgItem(IDOK);
      if (answer == Answer::DeclineForGood) QTest::mouseClick(dialog->GetDlgItem(1351), Qt::LeftButton);
      QTest::mouseClick(dialog->GetDlgItem(answer == Answer::Participate ? IDOK : IDCANCEL), Qt::LeftButton);
    });
    poll.start(10);
    GlimmetDialog::AskOptIn(atStartup);
    return shown;
  }

  lvtest::TestFolder folder_;
  QString status_;
  bool focus_ = false;
};

// The answer has no effect when the dialog stays away. Rows with shown false therefore name an
// answer that would change stateAfter if the dialog did appear.
struct RuleCase {
  const char* name;
  int state;
  std::optional<DWORD> dnd;
  bool atStartup;
  Answer answer;
  bool shown;
  int stateAfter;
  std::optional<DWORD> dndAfter;
};

TEST_F(GlimmetDialogTest, StartUpAndMenuRules) {
  // At start-up the dialog stays away for someone taking part, and for someone who declined with a
  // value of exactly 1; a 2 does not silence it. While undecided it appears even with 1.
  // Participating leaves the value alone, and declining writes 0 or 1.
  const RuleCase cases[] = {
      {"taking part, start-up, DND 0", 1, 0, true, Answer::Decline, false, 1, 0},
      {"taking part, start-up, DND 1", 1, 1, true, Answer::Decline, false, 1, 1},
      {"taking part, start-up, no value", 1, std::nullopt, true, Answer::Decline, false, 1, std::nullopt},
      {"declined, start-up, DND 1", 0, 1, true, Answer::Participate, false, 0, 1},
      {"declined, menu, DND 1", 0, 1, false, Answer::Participate, true, 1, 1},
      {"declined, start-up, DND 0", 0, 0, true, Answer::Decline, true, 0, 0},
      {"declined, start-up, DND 2", 0, 2, true, Answer::Decline, true, 0, 0},
      {"declined, start-up, no value", 0, std::nullopt, true, Answer::DeclineForGood, true, 0, 1},
      {"undecided, start-up, DND 1", -1, 1, true, Answer::Decline, true, 0, 0},
      {"undecided, start-up, accepted", -1, 0, true, Answer::Participate, true, 1, 0},
      {"undecided, start-up, accepted, no value", -1, std::nullopt, true, Answer::Participate, true, 1,
       std::nullopt},
      {"undecided, declined for good", -1, std::nullopt, true, Answer::DeclineForGood, true, 0, 1},
      {"taking part, menu, declined", 1, std::nullopt, false, Answer::Decline, true, 0, 0},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetState(c.state);
    SetDoNotAsk(c.dnd);
    // Makes sure the preparation took effect, so that a wrong result below can be put down to the
    // dialog.
    ASSERT_EQ(UTGetOptIn(), c.state);
    EXPECT_EQ(Ask(c.atStartup, c.answer), c.shown);
    EXPECT_EQ(UTGetOptIn(), c.stateAfter);
    EXPECT_EQ(DoNotAsk(), c.dndAfter);
  }
}

TEST_F(GlimmetDialogTest, DecliningWritesTheDwordIntoTheStoresFile) {
  SetState(-1);
  ASSERT_TRUE(Ask(true, Answer::DeclineForGood));
  EXPECT_EQ(lvtest::ReadWholeFile(KeyFile()), "\"GlimmetDND\"=dword:00000001\n");
  // Asked as from the menu, because declined with the value 1 would keep the dialog away at
  // start-up. The whole file is compared, so the second answer must replace the line and not add
  // one.
  ASSERT_TRUE(Ask(false, Answer::Decline));
  EXPECT_EQ(lvtest::ReadWholeFile(KeyFile()), "\"GlimmetDND\"=dword:00000000\n");
}

TEST_F(GlimmetDialogTest, TheStatusLineTellsTheStateAndTheFocusIsOnParticipate) {
  const std::pair<int, const char*> cases[] = {
      {1, "You are currently participating in the Quenmark Product Improvement Program"},
      {0, "You are currently not participating in the Quenmark Product Improvement Program"},
      {-1, ""}};
  for (const auto& [state, text] : cases) {
    SCOPED_TRACE(state);
    SetState(state);
    // The menu way shows the dialog in all three states, including the one already taking part.
    ASSERT_TRUE(Ask(false, Answer::Participate));
    EXPECT_EQ(status_, text);
    EXPECT_TRUE(focus_);
  }
}

}  // namespace
