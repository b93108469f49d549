// Disk files, file streams and the file-system routines on real files.

#include "NWMP/NWFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "NWMP/NWFileStreams.h"
#include "NWMP/NWFileSystem.h"
#include "TempFolder.h"

namespace NW::test {
namespace {

TEST(NWFileTest, OpeningAMissingFileNamesPathModeAndError)
{
    TempFolder folder;
    NWFile file;
    std::string path = folder.File("missing.flv");
    EXPECT_EQ(file.Open(path.c_str(), "rb"), -1);
    std::string expected = "Failed to open file \"" + path + "\" with \"rb\" mode![Error code : 2]";
    EXPECT_STREQ(file.GetLastErrorText(), expected.c_str());
    // The failed Open left no handle, so even a read of 0 bytes fails, and the new error replaces
    // the text of the previous one.
    EXPECT_EQ(file.Read(nullptr, 0), -1);
    EXPECT_STREQ(file.GetLastErrorText(), "Invalid disk file handler![Error code : 6]");
}

TEST(NWFileTest, WriteModeTruncatesAndSeeksPassTwoGibibytes)
{
    TempFolder folder;
    std::string path = folder.File("big.flv");
    NWFile file;
    ASSERT_EQ(file.Open(path.c_str(), "wb"), 0);
    EXPECT_EQ(file.Write("hello", 5), 5);
    EXPECT_EQ(file.GetSize(), 5);
    // The cast makes the shift 64 bits wide. The result, 3221225479, is above 2147483647, so an
    // offset kept in a signed 32-bit integer would fail here.
    const int64_t far = (int64_t(3) << 30) + 7;
    // Seeking past the end is allowed and does not need the gap written. The one byte written
    // there makes the size 3221225480.
    EXPECT_EQ(file.Seek(far, NWFile::kBegin), far);
    EXPECT_EQ(file.Write("x", 1), 1);
    EXPECT_EQ(file.GetSize(), far + 1);
    EXPECT_EQ(file.Tell(), far + 1);
    file.Close();
    file.Close();  // a second close does nothing
    ASSERT_EQ(file.Open(path.c_str(), "wb"), 0);
    EXPECT_EQ(file.GetSize(), 0);
    // An empty file is at its end straight after opening, before any read.
    EXPECT_TRUE(file.IsEof());
    EXPECT_EQ(file.Delete(), 0);
    EXPECT_FALSE(nw_file_exists(path.c_str()));
}

TEST(NWFileTest, StreamsReadPeekSkipAndWrite)
{
    TempFolder folder;
    std::string path = folder.File("stream.bin");
    {
        // The block destroys the stream before the file is opened for reading, with 4 + 6 = 10
        // bytes in it.
        NWFileOutputStream out;
        ASSERT_TRUE(out.Open(path.c_str(), "wb"));
        EXPECT_EQ(out.WriteUInt32(0x01020304), 4u);
        EXPECT_EQ(out.Write("abcdef", 6), 6u);
    }
    NWFileInputStream in;
    ASSERT_TRUE(in.Open(path.c_str()));
    uint32_t value = 0;
    EXPECT_EQ(in.ReadUInt32(value), 4u);
    EXPECT_EQ(value, 0x01020304u);
    char text[4] = {};
    // Peek copies the bytes but leaves the position at 4, so Skip starts at "a" and moves to 6.
    // That leaves 10 - 6 = 4 bytes, and the next read begins at "c".
    EXPECT_EQ(in.Peek(text, 3), 3u);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(in.Tell(), 4u);
    EXPECT_EQ(in.Skip(2), 2u);
    EXPECT_EQ(in.GetRemaining(), 4u);
    EXPECT_EQ(in.Read(text, 3), 3u);
    EXPECT_STREQ(text, "cde");
    in.Rewind();
    EXPECT_EQ(in.Tell(), 0u);
    EXPECT_FALSE(in.IsEof());
    in.Close();
    EXPECT_EQ(in.Tell(), 0u);
}

TEST(NWFileSystemTest, MakeDirsCreatesEveryLevelAndPathsAreClassified)
{
    TempFolder folder;
    // Mixes both separators. Finding "a" as a directory proves that the backslash was taken as a
    // separator and not as part of a name.
    std::string deep = folder.File("a\\b/c");
    EXPECT_TRUE(nw_make_dirs(deep.c_str()));
    EXPECT_TRUE(nw_is_directory(folder.File("a").c_str()));
    EXPECT_TRUE(nw_is_directory(folder.File("a\\b").c_str()) || nw_is_directory(folder.File("a/b").c_str()));
    EXPECT_TRUE(nw_make_dir(deep.c_str()));  // already there
    EXPECT_TRUE(nw_path_is_absolute("/x"));
    EXPECT_TRUE(nw_path_is_absolute("\\x"));
    EXPECT_TRUE(nw_path_is_absolute("C:x"));
    EXPECT_FALSE(nw_path_is_absolute("x/y"));
    // An array, not a literal, because the slashes are replaced in place.
    char path[] = "a\\b\\c";
    nw_path_to_forward_slashes(path);
    EXPECT_STREQ(path, "a/b/c");
    EXPECT_EQ(nw_file_size(folder.File("none").c_str()), -1);
    char module[4096];
    nw_get_module_path(nullptr, false, module, sizeof module);
    EXPECT_EQ(module[std::strlen(module) - 1], '/');
}

TEST(NWFileSystemTest, OpenBeneathFollowsLinksOnlyInsideTheFolder)
{
    TempFolder folder;
    ASSERT_TRUE(nw_make_dirs(folder.File("root/sub").c_str()));
    std::ofstream(folder.File("root/sub/in.ts")) << "in";
    std::ofstream(folder.File("out.ts")) << "out";
    // Three kinds of link: near stays inside root, climb leaves it through "..", and absolute
    // names a file inside root by its full path. The last is refused even so, because an absolute
    // target starts outside the folder descriptor.
    ASSERT_EQ(symlink("sub/in.ts", folder.File("root/near.ts").c_str()), 0);
    ASSERT_EQ(symlink("../out.ts", folder.File("root/climb.ts").c_str()), 0);
    ASSERT_EQ(symlink(folder.File("root/sub/in.ts").c_str(), folder.File("root/absolute.ts").c_str()), 0);
    // O_PATH gives a descriptor that serves as a starting point for lookups but cannot be read
    // itself.
    int root = open(folder.File("root").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(root, 0);
    struct Case {
        const char* path;
        int error;  // 0: opens
    };
    // A ".." is not refused as such: "sub/../near.ts" stays within root and opens, while
    // "../out.ts" leaves it and gives EXDEV. A missing file keeps its own error, ENOENT.
    const Case cases[] = {{"sub/in.ts", 0},     {"near.ts", 0},        {"sub/../near.ts", 0}, {"../out.ts", EXDEV},
                          {"climb.ts", EXDEV},  {"absolute.ts", EXDEV}, {"missing.ts", ENOENT}};
    for (const Case& c : cases) {
        // Cleared so that an error left by the row before cannot satisfy the check.
        errno = 0;
        int fd = nw_open_beneath(root, c.path);
        if (c.error == 0) {
            EXPECT_GE(fd, 0) << c.path << " " << std::strerror(errno);
            char text[4] = {};
            // The file inside holds 2 bytes and the one outside 3, so the count also tells which
            // file was opened.
            EXPECT_EQ(read(fd, text, sizeof text), 2) << c.path;
            close(fd);
        } else {
            EXPECT_EQ(fd, -1) << c.path;
            EXPECT_EQ(errno, c.error) << c.path;
        }
    }
    close(root);
}

}  // namespace
}  // namespace NW::test
