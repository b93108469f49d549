/*
 * Exercises OsLaunchList on a real file of "key#command" lines in a temporary folder. The fixture
 * writes exact bytes and the list hands back UTF-16 text, so the expected values also fix the
 * Latin-1 mapping between the two. Reading goes by index until GetEntryAt returns false, and the
 * error text then tells a normal end from an invalid line. Adding and removing are judged by the
 * bytes of the file afterwards, including the cases where it must stay unchanged.
 */
#include "vendarocmd/OsLaunchList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "media/framework/testsupport/TestFolder.h"
#include "platform/win32/WideString.h"

namespace {

class OsLaunchListTest : public testing::Test {
 protected:
  // The variable belongs to the whole process, so the destructor removes it again and no later
  // test is pointed at this folder.
  OsLaunchListTest() { setenv("LV_COMMON_APPDATA", (folder.Path() / "common").c_str(), 1); }
  ~OsLaunchListTest() override { unsetenv("LV_COMMON_APPDATA"); }

  std::u16string Write(const std::string& bytes) {
    std::ofstream(folder.Path() / "OsLaunch.dat", std::ios::binary) << bytes;
    return Path();
  }
  std::u16string Path() const { return Utf8ToUtf16((folder.Path() / "OsLaunch.dat").string()); }

  // Every entry as "key|command" and the error text after the last.
  std::vector<std::u16string> Entries(std::u16string& error) {
    OsLaunchList list(Path());
    std::vector<std::u16string> entries;
    std::u16string key, command;
    for (int n = 0; list.GetEntryAt(n, key, command, error); ++n) entries.push_back(key + u"|" + command);
    return entries;
  }
  lvtest::TestFolder folder;
};

TEST_F(OsLaunchListTest, ReadsTheLinesOfTheFile) {
  // Only the first "#" divides a line, so "k#a /p x#y.xml" is key "k" with command "a /p x#y.xml".
  // Empty lines are skipped, but a lone "#" is an entry with both parts empty.
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::u16string> entries;
  } cases[] = {
      {"two lines", "key1#cmd1\nkey2#cmd2\n", {u"key1|cmd1", u"key2|cmd2"}},
      {"no last line feed", "key1#cmd1\nkey2#cmd2", {u"key1|cmd1", u"key2|cmd2"}},
      {"hash in the command", "k#a /p x#y.xml\n", {u"k|a /p x#y.xml"}},
      {"empty lines", "\n\nk1#c1\n\n\nk2#c2\n\n", {u"k1|c1", u"k2|c2"}},
      {"carriage return kept", "k#c\r\n", {u"k|c\r"}},
      {"latin-1 bytes", "caf\xe9#\xff\n", {u"caf\u00e9|\u00ff"}},
      {"empty key and command", "#\n", {u"|"}},
  };
  for (const auto& c : cases) {
    Write(c.bytes);
    std::u16string error;
    EXPECT_EQ(Entries(error), c.entries) << c.name;
    EXPECT_EQ(error, u"") << c.name;
  }
}

TEST_F(OsLaunchListTest, AnInvalidLineEndsTheReadingOnce) {
  const std::u16string path = Write("k1#c1\nnot an entry\nk3#c3\n");
  std::u16string error;
  // Index 0 gives k1, index 1 meets the line without "#" and fails, and k3 is never reached.
  EXPECT_EQ(Entries(error), std::vector<std::u16string>{u"k1|c1"});
  EXPECT_EQ(error, u"File " + path + u" contains invalid entry.\n");

  OsLaunchList list(path);
  std::u16string loadError;
  EXPECT_FALSE(list.Load(loadError));
  EXPECT_EQ(loadError, u"File " + path + u" contains invalid entry.\n");
}

TEST_F(OsLaunchListTest, EmptyMissingAndOutOfRange) {
  std::u16string key, command, error;
  {
    OsLaunchList list(Path());
    std::u16string loadError;
    EXPECT_TRUE(list.Load(loadError)) << "a missing file is an empty list";
    EXPECT_EQ(loadError, u"");
  }
  // Unlike the missing file, which Load accepts without a message, asking an empty file for its
  // first entry gives an error text.
  Write("");
  {
    OsLaunchList list(Path());
    EXPECT_FALSE(list.GetEntryAt(0, key, command, error));
    EXPECT_EQ(error, u"No entry found.\n");
  }
  Write("k#c\n");
  OsLaunchList list(Path());
  // The block above left its message in error. It must be empty here to show that an index outside
  // the list, 1 or -1 with one entry, fails without a text.
  error.clear();
  EXPECT_FALSE(list.GetEntryAt(1, key, command, error));
  EXPECT_FALSE(list.GetEntryAt(-1, key, command, error));
  EXPECT_EQ(error, u"");
  EXPECT_TRUE(list.GetEntryAt(0, key, command, error));
  EXPECT_EQ(key + u"|" + command, u"k|c");
}

TEST_F(OsLaunchListTest, AddingAndRemovingRewritesTheWholeFile) {
  // Added entries get the command c3, so the duplicate case shows that k1 keeps its old c1. U+0100
  // does not fit in one byte and is refused, and "K1" does not match "k1".
  const struct {
    const char* name;
    std::string before;
    bool add;  // else remove
    std::u16string key;
    bool result;
    std::string after;
  } cases[] = {
      {"added after the others, empty lines gone", "\n\nk1#c1\n\nk2#c2", true, u"k3", true, "k1#c1\nk2#c2\nk3#c3\n"},
      {"latin-1 as single bytes", "", true, u"caf\u00e9", true, "caf\xe9#c3\n"},
      {"a key already there", "k1#c1\n", true, u"k1", false, "k1#c1\n"},
      {"a character above U+00FF", "k1#c1\n", true, u"k\u0100", false, "k1#c1\n"},
      {"removed, the rest kept in order", "k1#c1\nk2#c2\nk3#c3\n", false, u"k2", true, "k1#c1\nk3#c3\n"},
      {"a key not there", "k1#c1\n", false, u"K1", false, "k1#c1\n"},
  };
  for (const auto& c : cases) {
    Write(c.before);
    OsLaunchList list(Path());
    EXPECT_EQ(c.add ? list.AddEntry(c.key, u"c3") : list.RemoveEntry(c.key), c.result) << c.name;
    EXPECT_EQ(lvtest::ReadWholeFile(folder.Path() / "OsLaunch.dat"), c.after) << c.name;
  }
  Write("k1#c1\nk2#c2\n");
  OsLaunchList list(Path());
  EXPECT_EQ(list.ListKeys(), u"k1\nk2\n");
  std::u16string command;
  EXPECT_TRUE(list.FindCommandLine(u"k2", command));
  EXPECT_EQ(command, u"c2");
  // "k" is the beginning of both keys, but only a whole key matches.
  EXPECT_FALSE(list.FindCommandLine(u"k", command));
}

}  // namespace
