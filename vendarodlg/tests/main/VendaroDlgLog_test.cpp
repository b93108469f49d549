// The main dialog's log lines and warnings, and the session log file as "Log To File" and the
// log directory of the profile decide.
#include <QFileDialog>
#include <QTest>
#include <QTimer>
#include <optional>
#include <fstream>
#include <regex>

#include "platform/ui/CheckBox.h"
#include "vendarodlg/tests/main/MainDialogFixture.h"

namespace {

// Fixture for the log tests. SaveLogSettings prepares the startup profile on disk, and the Start
// that follows in the test reads it and opens a log file or leaves it closed accordingly.
class VendaroDlgLogTest : public VendaroDlgTest {
 protected:
  // The default profile with the log settings given, for the next start.
  void SaveLogSettings(const std::u16string& level, const std::u16string& directory) {
    // Closing the dialog writes the default profile, so this first run provides a complete file in
    // which only the two log settings need changing.
    Start();
    dialog->close();
    dialog.reset();
    EncodingProfile profile;
    profile.SetPath(Utf8ToUtf16(StartupProfile().string()));
    std::u16string title;
    std::u16string message;
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(SUCCEEDED(profile.LoadFromFile(title, message)));
    profile.logLevel = level;
    profile.logDirectory = directory;
    ASSERT_TRUE(SUCCEEDED(profile.SaveToFile()));
    // The run above may have left a session log of its own. It is removed so that the tests find
    // only files from their own start.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path())) {
      if (entry.path().filename().string().rfind("lvqe_session_", 0) == 0) std::filesystem::remove(entry.path());
    }
  }
};

TEST_F(VendaroDlgLogTest, LogMessagePutsTheSameTimeStampedLineIntoTheViewAndTheFile) {
  Start();
  dialog->LogMessage(u"x", false);
  Settle();
  std::smatch found;
  const std::string view = LogView();
  // Matches a stamp such as "Tue Mar 02 2010 14:05:09 : x", day with two digits, ending in a bare
  // line feed.
  ASSERT_TRUE(std::regex_search(view, found, std::regex("[A-Z][a-z]{2} [A-Z][a-z]{2} \\d{2} \\d{4} \\d{2}:\\d{2}:\\d{2} : x\n")))
      << view;
  // The view ends its lines with a line feed and the file with carriage return and line feed, so
  // the last character is exchanged before the search. The stamp stays in the text, which proves
  // that both places got the same time.
  const std::string line = found.str().substr(0, found.length() - 1) + "\r\n";
  EXPECT_NE(lvtest::ReadWholeFile(SessionLogPath()).find(line), std::string::npos);
}

TEST_F(VendaroDlgLogTest, ShowWarningWritesTheFileOnlyAndShowsTheBox) {
  Start();
  const std::string before = LogView();
  dialog->ShowWarning(u"Title", u"Text", 0x40);
  Settle();
  // The warning must leave the view exactly as it was; only the file and the box receive it.
  EXPECT_EQ(LogView(), before);
  EXPECT_NE(lvtest::ReadWholeFile(SessionLogPath()).find(" : Title : Text\r\n"), std::string::npos);
  EXPECT_EQ(dialog->shown, std::vector<std::string>{"Title : Text"});
}

TEST_F(VendaroDlgLogTest, LogLevelZeroOpensNoFileAndCheckingTheBoxOpensOneWithItsHeader) {
  SaveLogSettings(u"0", u"");
  Start();
  auto* box = static_cast<CheckBox*>(dialog->LogTab()->GetDlgItem(kLogToFileBox));
  EXPECT_EQ(box->GetCheck(), 0);
  EXPECT_TRUE(SessionLogPath().empty());
  dialog->LogTab()->show();
  // Without a point the click would go to the widget's centre; (4, 4) aims near its upper left
  // corner instead.
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, 4));
  ASSERT_FALSE(SessionLogPath().empty());
  // Searching backwards from position 0 tests only the start of the file, so the row of 65 equals
  // signs has to be its very first line.
  EXPECT_EQ(lvtest::ReadWholeFile(SessionLogPath()).rfind(std::string(65, '=') + "\r\n", 0), 0u);
  // Saved back as the level the window writes.
  dialog->close();
  EncodingProfile profile;
  profile.SetPath(Utf8ToUtf16(StartupProfile().string()));
  std::u16string title;
  std::u16string message;
  ASSERT_TRUE(SUCCEEDED(profile.LoadFromFile(title, message)));
  // The profile went in with level 0; checking the box alone turned it into 100.
  EXPECT_EQ(Utf16ToUtf8(profile.logLevel), "100");
}

TEST_F(VendaroDlgLogTest, LogDirectoryThatCannotBeWrittenUnchecksTheBoxWithOneMessage) {
  Start();
  // The start has already opened a log file. It is closed so that the box has to open a new one in
  // the directory set below.
  dialog->CloseLogFile();
  // Below a regular file: no one, root included, can make it.
  std::ofstream(folder.Path() / "plain") << "x";
  dialog->LogTab()->m_logDirectory = Utf8ToUtf16((folder.Path() / "plain" / "logs").string());
  dialog->LogTab()->show();
  auto* box = static_cast<CheckBox*>(dialog->LogTab()->GetDlgItem(kLogToFileBox));
  // The box starts out checked, so this click only clears it and no message may come. The second
  // click checks it, tries to open the file and fails.
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, 4));
  EXPECT_TRUE(dialog->shown.empty());
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, 4));
  EXPECT_EQ(box->GetCheck(), 0);
  // The box and the member behind it must both fall back, or the panel would go on saying that it
  // logs to a file.
  EXPECT_EQ(dialog->LogTab()->m_logToFile, 0);
  EXPECT_EQ(dialog->shown, std::vector<std::string>{"Log file cannot be created. : Error opening log file.The "
                                                    "application cannot create the log file."});
  EXPECT_FALSE(dialog->IsLogFileOpen());
}

TEST_F(VendaroDlgLogTest, ChoosingTheSameLogDirectoryKeepsTheFileAndAnotherOpensOneThere) {
  const std::filesystem::path logs = folder.Path() / "logs";
  const std::filesystem::path other = folder.Path() / "other";
  std::filesystem::create_directories(logs);
  std::filesystem::create_directories(other);
  const struct {
    const char* what;
    std::optional<std::filesystem::path> chosen;  // nothing: cancelled
    std::filesystem::path folderAfter;
  } cases[] = {{"the same", logs, logs}, {"cancelled", std::nullopt, logs}, {"another", other, other}};
  for (const auto& c : cases) {
    SaveLogSettings(u"100", Utf8ToUtf16(logs.string()));
    Start();
    const std::filesystem::path first = SessionLogPath();
    ASSERT_EQ(first.parent_path(), logs) << c.what;
    dialog->LogTab()->show();
    // Queued before the click because the click does not return while the folder dialog is open.
    // The dialog's own event loop runs this function, which answers and closes it.
    QTimer::singleShot(0, [&] {
      auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(chooser, nullptr);
      EXPECT_EQ(chooser->directory().absolutePath().toStdString(), logs.string()) << c.what;
      if (c.chosen) {
        chooser->selectFile(QString::fromStdString(c.chosen->string()));
        // Called by name because accept is protected in QFileDialog.
        QMetaObject::invokeMethod(chooser, "accept");
      } else {
        QMetaObject::invokeMethod(chooser, "reject");
      }
    });
    QTest::mouseClick(dialog->LogTab()->GetDlgItem(kLogDirectoryButton), Qt::LeftButton);
    EXPECT_TRUE(dialog->IsLogFileOpen()) << c.what;
    EXPECT_EQ(Utf16ToUtf8(GetWindowText(dialog->LogTab()->GetDlgItem(kLogDirectoryText))), c.folderAfter.string());
    // Marks the file in use after the choice, so that the search below can tell it from one that
    // was left behind.
    dialog->LogMessage(u"after the choice", false);
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path())) {
      if (entry.path().filename().string().rfind("lvqe_session_", 0) == 0) files.push_back(entry.path());
    }
    std::filesystem::path written;
    // Picks the file that lies in the expected folder; the path stays empty if there is none.
    for (const auto& file : files) written = file.parent_path() == c.folderAfter ? file : written;
    // The same folder or a cancelled choice goes on with the one file. Another folder gives two:
    // the first stays in logs and a new one is opened in other.
    EXPECT_EQ(files.size(), c.folderAfter == logs ? 1u : 2u) << c.what;
    if (c.folderAfter == logs) {
      EXPECT_EQ(written, first) << c.what;
    }
    EXPECT_NE(lvtest::ReadWholeFile(written).find(" : after the choice\r\n"), std::string::npos) << c.what;
    EXPECT_TRUE(dialog->shown.empty()) << c.what;
    dialog->close();
    dialog.reset();
    // Emptied and made again so that each case finds the folder there but without log files.
    std::filesystem::remove_all(other);
    std::filesystem::create_directories(other);
  }
}

}  // namespace
