/*
 * Checks the helpers that validate, take apart and resolve file paths given as UTF-16 text. Most
 * rules are pure string work and run from tables, while the directory test and ResolvePath need
 * real folders, which the fixture creates in a temporary tree. Slash and backslash both separate
 * components, and paths longer than 259 characters are cut or refused. ResolvePath must leave the
 * process-wide working directory alone, because several threads may resolve at once.
 */
#include "media/framework/PathFunctions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "media/framework/testsupport/TestFolder.h"
#include "platform/win32/WideString.h"

namespace fs = std::filesystem;

namespace {

std::u16string U(const std::string& text) { return Utf8ToUtf16(text); }

class PathFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root / "videos" / "day1");
  }
  lvtest::TestFolder folder;
  // Initialised from folder, so it has to stay declared after it. SetUp runs once both members
  // exist.
  const fs::path root = folder.Path();
};

// The flag holds the expected answer of whichever function the table is for: for HasNoFileName,
// true means that the name is missing.
struct FilePathCase {
  const char* path;
  bool valid;
  const char* why;
};

TEST(IsValidFilePath, CharacterAndColonRules) {
  const FilePathCase cases[] = {
      {"C:\\videos\\out.flv", true, "a drive letter, a colon and a backslash"},
      {"videos/out.flv", true, "the slash is the separator here, not a forbidden character"},
      {"C:videos\\out.flv", false, "a colon not followed by a backslash"},
      {"C:/videos/out.flv", false, "the character after the colon must be a backslash"},
      {"C:\\videos\\a:\\out.flv", false, "a second colon"},
      {"out.flv:", false, "a final colon"},
      {"drive:\\out.flv", true, "the drive itself is not checked"},
      {"?out.flv", false, "question mark first"},
      {"videos/o?t.flv", false, "question mark inside"},
      {"out.flv?", false, "question mark last"},
      {"a*b", false, "star"},
      {"a<b", false, "less-than"},
      {"a>b", false, "greater-than"},
      {"a|b", false, "bar"},
      {"a\"b", false, "double quote"},
      {"", true, "nothing to refuse"},
  };
  // Passing false skips the look at the disk, so these cases depend on the characters alone and
  // the folders they name need not exist.
  for (const auto& c : cases) EXPECT_EQ(IsValidFilePath(U(c.path), false), c.valid) << c.path << ": " << c.why;
}

TEST_F(PathFunctionsTest, DirectoryTestLooksAtTheFolderPart) {
  const std::string folder = (root / "videos").string();
  EXPECT_TRUE(IsValidFilePath(U(folder + "/out.flv"), true));
  EXPECT_TRUE(IsValidFilePath(U(folder + "\\day1\\out.flv"), true)) << "a backslash separates too";
  EXPECT_FALSE(IsValidFilePath(U(folder + "/missing/out.flv"), true));
  EXPECT_TRUE(IsValidFilePath(U(folder + "/missing/out.flv"), false));
  EXPECT_TRUE(IsValidFilePath(u"out.flv", true)) << "no folder part";
  EXPECT_TRUE(IsValidFilePath(u"/out.flv", true)) << "the root folder";
  // The colon rule passes a Windows drive path, whose folder does not exist here.
  EXPECT_FALSE(IsValidFilePath(u"C:\\Videos\\out.flv", true));
}

struct ExtensionCase {
  const char* path;
  const char* extension;
  bool has;
};

// Only the text after the last dot of the last component counts: clip.flv.f4v is an .f4v file, and
// the dot in dir.flv/clip belongs to the folder. The match is on the whole extension, so .flvx is
// not .flv. An empty extension matches every name in the table, with or without one.
TEST(HasExtension, ComparesTheLastComponentsExtensionIgnoringCase) {
  const ExtensionCase cases[] = {
      {"clip.FLV", ".flv", true},      {"clip", ".flv", false},           {"clip.flv", "", true},
      {"clip", "", true},              {"dir.flv/clip", ".flv", false},   {"dir\\x.f4v", ".F4V", true},
      {"clip.flv.f4v", ".flv", false}, {"clip.flvx", ".flv", false},
  };
  for (const auto& c : cases) EXPECT_EQ(HasExtension(U(c.path), U(c.extension)), c.has) << c.path << " " << c.extension;
}

TEST(HasNoFileName, EmptyNameOrTrailingSeparator) {
  const FilePathCase cases[] = {
      {"videos/out.flv", false, "a name"},
      {"videos/.flv", true, "only an extension"},
      {"videos/", true, "a trailing slash"},
      {"videos\\", true, "a trailing backslash"},
      {"", true, "nothing at all"},
      {"out", false, "a name without extension"},
  };
  for (const auto& c : cases) EXPECT_EQ(HasNoFileName(U(c.path)), c.valid) << c.path << ": " << c.why;
  // Only the first 259 characters count: a name past them is not seen.
  EXPECT_TRUE(HasNoFileName(U(std::string(258, 'a') + "/name.flv")));
}

struct ChangeCase {
  const char* path;
  const char* extension;
  const char* result;
};

// An extension that differs only in case is kept as spelled, so out.FLV stays. A missing dot is
// supplied (f4v becomes .f4v), and an empty extension changes nothing.
TEST(ChangeExtension, ReplacesOrAddsTheExtension) {
  const ChangeCase cases[] = {
      {"videos/out.mp4", ".flv", "videos/out.flv"},
      {"videos/out", ".flv", "videos/out.flv"},
      {"videos/out.FLV", ".flv", "videos/out.FLV"},
      {"videos/out.mp4", "f4v", "videos/out.f4v"},
      {"videos/out.mp4", "", "videos/out.mp4"},
      {"dir.x\\out", ".flv", "dir.x\\out.flv"},
  };
  for (const auto& c : cases) {
    std::u16string path = U(c.path);
    ChangeExtension(path, U(c.extension));
    EXPECT_EQ(Utf16ToUtf8(path), c.result) << c.path;
  }
  // The limit applies to the result, not to the input. 255 letters plus .flv make 259 and pass.
  // The second path is also 259 long (256 letters plus .mp), but with .flv it would reach 260, so
  // it is left as it was.
  const std::u16string name(255, u'a');
  std::u16string longPath = name + u".mp4";
  ChangeExtension(longPath, u".flv");
  EXPECT_EQ(longPath, name + u".flv") << "259 characters still fit";
  longPath = name + u"a.mp";
  ChangeExtension(longPath, u".flv");
  EXPECT_EQ(longPath, name + u"a.mp") << "a result past 259 characters leaves the path";
}

TEST_F(PathFunctionsTest, ResolvesAgainstTheBaseFolder) {
  const std::string base = (root / "videos").string();
  std::u16string out;
  ASSERT_TRUE(ResolvePath(out, U(base), u"day1/../out.flv"));
  EXPECT_EQ(Utf16ToUtf8(out), base + "/out.flv");
  ASSERT_TRUE(ResolvePath(out, U(base), u"day1\\.\\out.flv"));
  EXPECT_EQ(Utf16ToUtf8(out), base + "/day1/out.flv") << "a profile path with backslashes";
  ASSERT_TRUE(ResolvePath(out, U(base), u"/abs/./x.flv"));
  EXPECT_EQ(Utf16ToUtf8(out), "/abs/x.flv") << "an absolute name stands for itself";

  // A marker value shows that a failed call does not write to out. The three failures are a base
  // folder that does not exist, an empty name and a name that is too long.
  out = u"untouched";
  EXPECT_FALSE(ResolvePath(out, U(base + "/missing"), u"out.flv"));
  EXPECT_FALSE(ResolvePath(out, U(base), u""));
  EXPECT_FALSE(ResolvePath(out, U(base), U(std::string(300, 'a'))));
  EXPECT_EQ(out, u"untouched");
}

TEST_F(PathFunctionsTest, RelativeBaseIsTakenFromTheWorkingDirectory) {
  const fs::path before = fs::current_path();
  fs::current_path(root);
  std::u16string out;
  // EXPECT rather than ASSERT, because a return at this point would skip the line that restores
  // the working directory, and later tests in the same process would run in the wrong folder.
  EXPECT_TRUE(ResolvePath(out, u"videos", u"out.flv"));
  fs::current_path(before);
  EXPECT_EQ(Utf16ToUtf8(out), (root / "videos" / "out.flv").string());
}

// Eight threads resolve against folders of their own at the same time; a resolver that changed
// the working directory would hand some of them another thread's folder.
TEST_F(PathFunctionsTest, ConcurrentResolvesNeverMoveTheWorkingDirectory) {
  const fs::path before = fs::current_path();
  constexpr int kThreads = 8;
  for (int t = 0; t < kThreads; ++t) fs::create_directories(root / std::to_string(t));
  // Each thread writes only its own slot and the slots are read after the joins, so the counters
  // need no lock.
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const fs::path base = root / std::to_string(t);
      const std::u16string expected = U((base / "out.flv").string());
      for (int i = 0; i < 2000; ++i) {
        std::u16string out;
        // The folder sub is not created anywhere in this test, so the .. has to cancel it in the
        // text without asking the disk.
        if (!ResolvePath(out, U(base.string()), u"sub/../out.flv") || out != expected) ++wrong[t];
        if (fs::current_path() != before) ++wrong[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
  EXPECT_EQ(fs::current_path(), before);
}

}  // namespace
