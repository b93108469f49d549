#include "platform/win32/DiskFreeSpace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/win32/WideString.h"

namespace fs = std::filesystem;

namespace {

TEST(DiskFreeSpace, AnyFolderNameOfTheVolumeGivesItsUserFreeBytes) {
  std::string pattern = (fs::temp_directory_path() / "diskfree.XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path root = pattern;
  // Longer than the old 260-byte buffers, with letters beyond ASCII.
  fs::path deep = root;
  for (int i = 0; i < 12; ++i) deep /= "Aufnahmen-\xC3\xBC\xC3\xA9-" + std::string(20, char('a' + i));
  fs::create_directories(deep);
  ASSERT_GT(deep.string().size(), 260u);
  for (const fs::path& folder : {root, deep}) {
    uint64_t freeBytes = 0;
    ASSERT_TRUE(GetFolderFreeBytes(Utf8ToUtf16(folder.string()).c_str(), &freeBytes)) << folder;
    // Other programs write meanwhile: the two readings of the volume lie close, not equal.
    const double available = double(fs::space(folder).available);
    EXPECT_NEAR(double(freeBytes), available, 512.0 * 1024 * 1024) << folder;
    EXPECT_GT(freeBytes, 0u);
  }
  uint64_t untouched = 7;
  EXPECT_FALSE(GetFolderFreeBytes(Utf8ToUtf16((root / "missing").string()).c_str(), &untouched));
  EXPECT_EQ(untouched, 7u);
  EXPECT_FALSE(GetFolderFreeBytes(nullptr, &untouched));
  fs::remove_all(root);
}

}  // namespace
