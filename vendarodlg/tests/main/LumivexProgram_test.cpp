// The real Lumivex program with the real engine and the built-in test devices on an X screen:
// its size and minimum size as xwininfo reads them, pictures of the idle window, of its opened
// "File" menu and of the Encoding Log taken from the screen, the close with xdotool, the exit
// code and the default profile it saved, which the validator accepts in strict mode.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "media/framework/ProgramFolders.h"
#include "media/framework/testsupport/TestFolder.h"
#include "platform/ui/testsupport/Probe.h"
#include "platform/vendor/Trackora.h"
#include "platform/win32/WideString.h"
#include "profile/EncodingProfile.h"
#include "profile/ProfileValidator.h"
#include "vendarodlg/ProgramStartup.h"
#include "vendarodlg/tests/main/ProgramOnScreen.h"

namespace {

using namespace std::chrono_literals;
using namespace lumivextest;

TEST(LumivexProgramTest, OpensAtItsSizeKeepsItsMinimumAndClosesWithExitCodeZero) {
  lvtest::TestFolder folder;
  setenv("HOME", folder.Path().c_str(), 1);
  setenv("XDG_CONFIG_HOME", (folder.Path() / ".config").c_str(), 1);
  // Answered before: no opt-in question over the window.
  UTSetOptIn(1);

  LumivexOnScreen program;
  ASSERT_TRUE(program.Found()) << program.Diagnosis();
  const std::string& window = program.Window();
  // The preview draws a few frames for the pictures.
  std::this_thread::sleep_for(3s);
  const std::string info = Output("xwininfo -id " + window);
  EXPECT_EQ(Field(info, "Width: "), 1024) << info;
  EXPECT_EQ(Field(info, "Height: "), 768) << info;
  const std::string hints = Output("xwininfo -size -id " + window);
  EXPECT_NE(hints.find("minimum size: 1000 by 600"), std::string::npos) << hints;
  const QImage idle = Shoot("lumivex-idle");
  const QPoint corner(Field(info, "Absolute upper-left X: "), Field(info, "Absolute upper-left Y: "));
  // The menu bar's items in the grey of a whole item, on the dialog's brush.
  constexpr QRgb kItemText = qRgb(0xC0, 0xC0, 0xC0);
  const QRect bar(corner, QSize(120, 18));
  EXPECT_GT(CountColour(idle, bar, kItemText), 10);
  EXPECT_GT(CountColour(idle, bar, qRgb(0x2D, 0x2D, 0x2D)), bar.width() * bar.height() / 2);

  // "File" opened: its items below the bar.
  program.Click(14, 9);
  std::this_thread::sleep_for(1s);
  const QImage menu = Shoot("lumivex-file-menu");
  EXPECT_GT(CountColour(menu, QRect(corner + QPoint(0, 20), QSize(200, 70)), kItemText), 40);
  program.Key("Escape");
  std::this_thread::sleep_for(500ms);

  std::system(("xdotool windowsize " + window + " 600 400").c_str());
  std::this_thread::sleep_for(1s);
  const std::string smaller = Output("xwininfo -id " + window);
  EXPECT_GE(Field(smaller, "Width: "), 1000) << smaller;
  EXPECT_GE(Field(smaller, "Height: "), 600) << smaller;
  std::system(("xdotool windowsize " + window + " 1024 768").c_str());
  std::this_thread::sleep_for(1s);

  // The "Encoding Log" tab: its label lies right of the "Encoding Options" one, on the strip 768 -
  // 40 - the strip's height from the top.
  program.Click(325, 356);
  std::this_thread::sleep_for(1s);
  Shoot("lumivex-encoding-log");

  ASSERT_EQ(program.Close(), 0) << program.Diagnosis();

  std::u16string path;
  GetStartupProfilePath(path, false);
  EncodingProfile profile;
  profile.SetPath(path);
  std::u16string title;
  std::u16string message;
  ASSERT_TRUE(SUCCEEDED(profile.LoadFromFile(title, message))) << Utf16ToUtf8(message);
  StartEncoderProgram();  // the devices the validator looks for
  ProfileValidator validator(&profile);
  EXPECT_EQ(validator.Validate(ProfileValidator::kStrict), 0);
  for (const std::u16string& m : validator.GetMessages()) ADD_FAILURE() << Utf16ToUtf8(m);
}

}  // namespace
