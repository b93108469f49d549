/*
 * Checks files opened, mapped, flushed and locked through the Windows calls against what the file
 * system itself shows. Each test works on area.dat in a temporary folder of its own, through
 * handles it has to close. Results are confirmed from outside the calls where possible: by file
 * size and permissions, by reading the file, and by the flock program for locks.
 */
#include "platform/win32/FileMapping.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "media/framework/testsupport/TestFolder.h"
#include "platform/win32/Handle.h"
#include "platform/win32/LastError.h"
#include "platform/win32/WideString.h"

namespace fs = std::filesystem;

namespace {

// Open and Map supply the usual arguments, so that a test names only what it varies. Handles and
// views belong to the test, also when a later step of Map fails.
class FileMappingTest : public testing::Test {
 protected:
  std::u16string Path(const char* name = "area.dat") const { return Utf8ToUtf16((folder.Path() / name).string()); }
  HANDLE Open(DWORD disposition, const char* name = "area.dat") {
    return CreateFileW(Path(name).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  // A file of its own, its mapping and a view of size bytes.
  char* Map(HANDLE& file, HANDLE& mapping, DWORD size) {
    file = Open(OPEN_EXISTING);
    mapping = CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, size, u"SharedFile");
    // A length of 0 maps from the offset to the end of the mapping, so the view is as long as the
    // size given above.
    return mapping ? static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0)) : nullptr;
  }
  lvtest::TestFolder folder;
};

TEST_F(FileMappingTest, TwoMappingsOfOneFileShareTheirBytes) {
  HANDLE created = Open(CREATE_ALWAYS);
  ASSERT_NE(created, INVALID_HANDLE_VALUE);
  // The new file is readable and writable by its owner alone.
  EXPECT_EQ(fs::status(folder.Path() / "area.dat").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  CloseHandle(created);

  HANDLE file1, mapping1, file2, mapping2;
  char* first = Map(file1, mapping1, 8192);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(fs::file_size(folder.Path() / "area.dat"), 8192u) << "grown to the mapping's size";
  // The mapping keeps the file open, as on Windows.
  CloseHandle(file1);
  // A second handle and a second mapping of the same file, so the bytes seen through it must come
  // from the file and not from a shared handle.
  char* second = Map(file2, mapping2, 8192);
  ASSERT_NE(second, nullptr);
  // The bytes added by growing the file read as zero.
  EXPECT_EQ(second[8191], 0);
  std::memcpy(first + 100, "shared", 6);
  EXPECT_EQ(std::string(second + 100, 6), "shared");
  // A flush may start inside a view, and a length of 0 runs to the view's end.
  EXPECT_TRUE(FlushViewOfFile(first + 100, 6));
  EXPECT_TRUE(FlushViewOfFile(first, 0));
  EXPECT_EQ(lvtest::ReadWholeFile(folder.Path() / "area.dat").substr(100, 6), "shared");
  EXPECT_FALSE(FlushViewOfFile(first + 8192, 1)) << "past the view";
  EXPECT_TRUE(UnmapViewOfFile(first));
  // Once unmapped, the address no longer names a view, so a second call fails.
  EXPECT_FALSE(UnmapViewOfFile(first));
  EXPECT_TRUE(UnmapViewOfFile(second));
  // file1 is missing from the list because it was closed while its mapping was still in use.
  for (HANDLE h : {mapping1, mapping2, file2}) EXPECT_TRUE(CloseHandle(h));
}

TEST_F(FileMappingTest, ALongerFileKeepsItsSize) {
  // The file is longer than the 8192 bytes mapped. Creating the mapping may grow a file but must
  // not cut one, and the view's last byte shows the old content.
  std::string bytes(10000, 'x');
  FILE* out = std::fopen((folder.Path() / "area.dat").c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
  HANDLE file, mapping;
  char* view = Map(file, mapping, 8192);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view[8191], 'x');
  EXPECT_EQ(fs::file_size(folder.Path() / "area.dat"), 10000u);
  UnmapViewOfFile(view);
  CloseHandle(mapping);
  CloseHandle(file);
}

TEST_F(FileMappingTest, Failures) {
  // The order matters: the file must be missing for this first open, is then made by CREATE_NEW,
  // and so stands in the way of the second CREATE_NEW.
  EXPECT_EQ(Open(OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  HANDLE made = Open(CREATE_NEW);
  EXPECT_NE(made, INVALID_HANDLE_VALUE);
  CloseHandle(made);
  EXPECT_EQ(Open(CREATE_NEW), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(Open(CREATE_ALWAYS, "missing/area.dat"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // The link's target does not exist, so if the link were followed, the target would appear in the
  // folder.
  fs::create_symlink(folder.Path() / "target", folder.Path() / "link");
  EXPECT_EQ(Open(CREATE_ALWAYS, "link"), INVALID_HANDLE_VALUE) << "links are not followed";
  EXPECT_FALSE(fs::exists(folder.Path() / "target"));
  // On Windows an invalid handle asks for shared memory without a file; here that request is
  // refused.
  EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8192, u"LVQEMappingObject"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  HANDLE file = Open(CREATE_ALWAYS);
  // A size of 0 means the file's current size, which leaves nothing to map in a file just created.
  EXPECT_EQ(CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr) << "an empty file, no size";
  CloseHandle(file);
}

// Reading by others does not matter here; write permission for the group or for others is what
// makes a file not private.
TEST_F(FileMappingTest, OnlyAFileOfThisUserThatNoOtherMayWriteIsPrivate) {
  const struct {
    fs::perms perms;
    bool privateToUser;
  } cases[] = {
      {fs::perms::owner_read | fs::perms::owner_write, true},
      {fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read, true},
      {fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write, false},
      {fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_write, false},
  };
  CloseHandle(Open(CREATE_ALWAYS));
  for (const auto& c : cases) {
    fs::permissions(folder.Path() / "area.dat", c.perms);
    HANDLE file = Open(OPEN_EXISTING);
    EXPECT_EQ(IsFilePrivateToUser(file), c.privateToUser) << static_cast<int>(c.perms);
    CloseHandle(file);
  }
  EXPECT_FALSE(IsFilePrivateToUser(INVALID_HANDLE_VALUE));
  // Only root can give a file away, so other users skip this part. The permissions are reset first
  // because the last case left the file writable by others, which alone would make the answer
  // false.
  if (geteuid() == 0) {
    fs::permissions(folder.Path() / "area.dat", fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(chown((folder.Path() / "area.dat").c_str(), 65534, 65534), 0);
    HANDLE file = Open(OPEN_EXISTING);
    EXPECT_FALSE(IsFilePrivateToUser(file)) << "another user's file";
    CloseHandle(file);
  }
}

// flock(1) takes part in the same lock: it fails to take it at once while a handle holds it.
TEST_F(FileMappingTest, AFileLockIsSeenByOtherProcesses) {
  HANDLE file = Open(CREATE_ALWAYS);
  // With -n flock fails at once instead of waiting, so its exit status tells whether the lock is
  // held.
  const std::string tryLock = "flock -n '" + (folder.Path() / "area.dat").string() + "' true";
  ASSERT_TRUE(LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, ~0u, ~0u, nullptr));
  EXPECT_TRUE(LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, ~0u, ~0u, nullptr)) << "taken again by its holder";
  EXPECT_NE(std::system(tryLock.c_str()), 0);
  // One unlock is enough after two locks: taking the lock again does not count up, as the flock
  // that now succeeds shows.
  ASSERT_TRUE(UnlockFileEx(file, 0, ~0u, ~0u, nullptr));
  EXPECT_EQ(std::system(tryLock.c_str()), 0);
  CloseHandle(file);
  EXPECT_FALSE(LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, ~0u, ~0u, nullptr));
}

}  // namespace
