/*
 * Runs MoveFileW on real files in a temporary folder that SetUp makes for each test and TearDown
 * deletes with its contents. Write and Read use native paths, while Path gives the UTF-16 form the
 * call takes.
 */
#include "platform/win32/MoveFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/LastError.h"
#include "platform/win32/WideString.h"

namespace fs = std::filesystem;

namespace {

class MoveFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable string, and m_folder
    // is set only afterwards.
    std::string pattern = (fs::temp_directory_path() / "movefile.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_folder = pattern;
  }
  void TearDown() override { fs::remove_all(m_folder); }
  std::u16string Path(const char* name) const { return Utf8ToUtf16((m_folder / name).string()); }
  void Write(const char* name, const char* text) const { std::ofstream(m_folder / name) << text; }
  std::string Read(const char* name) const {
    std::ifstream in(m_folder / name);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path m_folder;
};

TEST_F(MoveFileTest, MovesToAFreeName) {
  Write("a", "one");
  ASSERT_TRUE(MoveFileW(Path("a").c_str(), Path("b").c_str()));
  EXPECT_FALSE(fs::exists(m_folder / "a"));
  EXPECT_EQ(Read("b"), "one");
}

TEST_F(MoveFileTest, FailuresKeepBothFilesAndSayWhy) {
  Write("a", "one");
  Write("b", "two");
  // Target name taken, source missing, and a target below "a", which is a file and cannot hold
  // "x".
  const struct {
    const char* from;
    const char* to;
    DWORD error;
  } cases[] = {{"a", "b", ERROR_ALREADY_EXISTS}, {"none", "c", ERROR_FILE_NOT_FOUND}, {"a", "a/x", ERROR_PATH_NOT_FOUND}};
  for (const auto& c : cases) {
    EXPECT_FALSE(MoveFileW(Path(c.from).c_str(), Path(c.to).c_str())) << c.from << " " << c.to;
    EXPECT_EQ(GetLastError(), c.error) << c.from << " " << c.to;
  }
  // A plain POSIX rename would have put "one" into "b", so the texts are compared too.
  EXPECT_EQ(Read("a"), "one");
  EXPECT_EQ(Read("b"), "two");
}

}  // namespace
