// Asynchronous file reads and writes on the file I/O manager's workers, against real files.

#include "NWMP/NWAsyncFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <vector>

#include "EchoServer.h"
#include "NWMP/NWBuffer.h"
#include "NWMP/NWErrorCodes.h"
#include "NWMP/NWOpenFile.h"
#include "SocketTestSupport.h"
#include "TaskTestSupport.h"
#include "TempFolder.h"

namespace NW::test {
namespace {

constexpr uint64_t kGiB = 1ull << 30;

class AsyncFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.IsValid());
        ASSERT_EQ(m_runtime.Start(NWRuntime::kTaskMgrB, 0, 2), 0);
        m_manager = new NWFileIOManager;
        ASSERT_EQ(m_manager->Start(0), 0);
        m_catcher = std::make_unique<CompletionCatcher>(m_runtime.GetTaskMgrB());
    }
    void TearDown() override
    {
        NWAsyncFile::Release(&m_file);
        m_catcher.reset();
        NWFileIOManager::Destroy(&m_manager);
    }
    void OpenFile(const char* name, uint32_t flags)
    {
        m_file = new NWAsyncFile;
        ASSERT_EQ(m_file->Open(m_manager, m_folder.File(name).c_str(), flags), 0);
    }
    Completion Wait()
    {
        Completion c;
        EXPECT_TRUE(m_catcher->Next(&c));
        return c;
    }

    TempFolder m_folder;
    TestRuntime m_runtime;
    NWFileIOManager* m_manager = nullptr;
    std::unique_ptr<CompletionCatcher> m_catcher;
    NWAsyncFile* m_file = nullptr;
    NWFileIOContext m_request{CompletionCatcher::kFileCode, &CompletionCatcher::Catch, nullptr};
};

// Writes and reads around 4 GiB and 5 GiB in a sparse file, and compares it with one written by
// plain pwrite with cmp: the same size, and the same bytes in a mebibyte around every write (the
// rest is holes; reading 10 GiB of them would take a minute).
TEST_F(AsyncFileTest, SparseFileBeyondFourGibibytesComparesEqual)
{
    m_request.m_context = m_catcher.get();
    OpenFile("async.bin", NW_FILE_CREATE_ALWAYS);
    int reference = open(m_folder.File("reference.bin").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(reference, 0);
    const uint64_t offsets[] = {4 * kGiB - 5000, 5 * kGiB + 123};
    constexpr uint32_t kLength = 3 * 8192 + 777;
    for (uint64_t offset : offsets) {
        std::vector<uint8_t> bytes(kLength);
        for (uint32_t i = 0; i < kLength; ++i) bytes[i] = PatternByte(1, offset + i);
        NWBuffer buffer;
        buffer.Write(bytes.data(), kLength);
        ASSERT_EQ(m_file->Write(&buffer, offset, m_catcher->Task(), &m_request), 0);
        Completion c = Wait();
        EXPECT_EQ(c.result, 0);
        EXPECT_EQ(c.done, kLength);
        EXPECT_EQ(c.offset, offset + kLength);
        ASSERT_EQ(pwrite(reference, bytes.data(), kLength, off_t(offset)), ssize_t(kLength));
    }
    close(reference);
    EXPECT_EQ(m_file->GetSize(), offsets[1] + kLength);

    // A read that starts below 4 GiB and goes on above it.
    NWBuffer in;
    ASSERT_EQ(m_file->Read(&in, 20000, offsets[0], m_catcher->Task(), &m_request, 0), 0);
    Completion c = Wait();
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.done, 20000u);
    EXPECT_EQ(c.offset, offsets[0] + 20000);
    std::vector<uint8_t> got(20000);
    ASSERT_EQ(in.Read(got.data(), 20000), 20000u);
    for (uint32_t i = 0; i < 20000; ++i) ASSERT_EQ(got[i], PatternByte(1, offsets[0] + i)) << i;

    NWAsyncFile::Release(&m_file);
    ASSERT_TRUE(WaitFor([&] { return m_manager->GetAttachedCount() == 0; }));
    struct stat a, b;
    ASSERT_EQ(stat(m_folder.File("async.bin").c_str(), &a), 0);
    ASSERT_EQ(stat(m_folder.File("reference.bin").c_str(), &b), 0);
    EXPECT_EQ(a.st_size, b.st_size);
    for (uint64_t offset : offsets) {
        const uint64_t margin = 1 << 20;
        std::string command = "cmp -s --ignore-initial=" + std::to_string(offset - margin) +
                              " --bytes=" + std::to_string(kLength + 2 * margin) + " '" +
                              m_folder.File("async.bin") + "' '" + m_folder.File("reference.bin") + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
}

TEST_F(AsyncFileTest, AReadPastTheEndCompletesWithEndOfFile)
{
    m_request.m_context = m_catcher.get();
    OpenFile("short.bin", NW_FILE_CREATE_ALWAYS);
    NWBuffer buffer;
    buffer.Write("0123456789", 10);
    ASSERT_EQ(m_file->Write(&buffer, 0, m_catcher->Task(), &m_request), 0);
    EXPECT_EQ(Wait().result, 0);
    NWBuffer in;
    ASSERT_EQ(m_file->Read(&in, 20, 0, m_catcher->Task(), &m_request, NWAsyncFile::kQueuedResult), NW_QUEUED);
    Completion c = Wait();
    EXPECT_EQ(c.result, NW_EOF);
    EXPECT_EQ(c.done, 10u);
}

// Bytes the page cache holds are read on the asking thread, in one piece across the buffer's
// blocks, and still reach the task as a completion; bytes evicted from it come from a worker.
TEST_F(AsyncFileTest, ReadsOfCachedAndOfEvictedBytesBothCompleteOnTheTask)
{
    m_request.m_context = m_catcher.get();
    constexpr uint32_t kLength = 200 * 1024 + 3;
    std::vector<uint8_t> bytes(kLength);
    for (uint32_t i = 0; i < kLength; ++i) bytes[i] = PatternByte(7, i);
    std::string path = m_folder.File("cached.bin");
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, bytes.data(), kLength, 0), ssize_t(kLength));
    OpenFile("cached.bin", NWAsyncFile::kReadOnly);
    for (bool evicted : {false, true}) {
        if (evicted) {
            // Clean pages leave the cache on this advice; a file system that keeps them only makes
            // the read a cached one again.
            ASSERT_EQ(fdatasync(fd), 0);
            posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        }
        uint64_t workerReads = m_manager->GetWorkerReads();
        NWBuffer in;
        ASSERT_EQ(m_file->Read(&in, kLength, 0, m_catcher->Task(), &m_request, 0), 0);
        Completion c = Wait();
        EXPECT_EQ(c.result, 0);
        ASSERT_EQ(c.done, kLength);
        std::vector<uint8_t> got(kLength);
        ASSERT_EQ(in.Read(got.data(), kLength), kLength);
        EXPECT_EQ(got, bytes) << (evicted ? "evicted" : "cached");
        if (!evicted) {
            EXPECT_EQ(m_manager->GetWorkerReads(), workerReads);
        }
    }
    close(fd);
}

TEST_F(AsyncFileTest, AnEmptyWriteCompletesAtOnce)
{
    m_request.m_context = m_catcher.get();
    OpenFile("empty.bin", NW_FILE_CREATE_ALWAYS);
    NWBuffer empty;
    ASSERT_EQ(m_file->Write(&empty, 0, m_catcher->Task(), &m_request), 0);
    Completion c = Wait();
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.done, 0u);
}

TEST_F(AsyncFileTest, OpeningAMissingFileFailsAndLeavesTheObjectClosed)
{
    m_request.m_context = m_catcher.get();
    m_file = new NWAsyncFile;
    EXPECT_EQ(m_file->Open(m_manager, m_folder.File("missing.bin").c_str(), 0), NW_EFAIL);
    NWBuffer buffer;
    EXPECT_EQ(m_file->Read(&buffer, 1, 0, m_catcher->Task(), &m_request, 0), NW_ECLOSED);
    EXPECT_EQ(m_file->Write(&buffer, 0, m_catcher->Task(), &m_request), NW_ECLOSED);
    EXPECT_EQ(m_file->GetSize(), 0u);
}

// With a file-size limit the system writes only up to it: the rest of the piece must be tried
// again, and its failure reported, never a success with part of the data missing.
TEST_F(AsyncFileTest, AShortWriteIsContinuedAndItsFailureReported)
{
    m_request.m_context = m_catcher.get();
    OpenFile("limited.bin", NW_FILE_CREATE_ALWAYS);
    signal(SIGXFSZ, SIG_IGN);
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    limited.rlim_cur = 5000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    NWBuffer buffer;
    std::vector<uint8_t> bytes(8192, 0x5A);
    buffer.Write(bytes.data(), uint32_t(bytes.size()));
    ASSERT_EQ(m_file->Write(&buffer, 0, m_catcher->Task(), &m_request), 0);
    Completion c = Wait();
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_NE(c.result, 0);
    EXPECT_EQ(c.done, 5000u);
    EXPECT_EQ(m_file->GetSize(), 5000u);
}

TEST(OpenFileTest, CreationFlags)
{
    TempFolder folder;
    std::string path = folder.File("f.bin");
    int fd = nw_open_file(path.c_str(), NW_FILE_CREATE_NEW | NW_FILE_WRITE, 0, nullptr);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "abc", 3), 3);
    close(fd);
    EXPECT_EQ(nw_open_file(path.c_str(), NW_FILE_CREATE_NEW | NW_FILE_WRITE, 0, nullptr), -1);
    EXPECT_EQ(errno, EEXIST);
    fd = nw_open_file(path.c_str(), NW_FILE_CREATE_ALWAYS | NW_FILE_READ_WRITE, 0, nullptr);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(lseek(fd, 0, SEEK_END), 0);  // truncated
    close(fd);
    EXPECT_EQ(nw_open_file(folder.File("none").c_str(), 0, 0, nullptr), -1);
    std::string ascii = folder.File("");
    std::u16string wide(ascii.begin(), ascii.end());
    wide += u"\u00e9t\u00e9.bin";
    fd = nw_open_file_w(wide.c_str(), NW_FILE_OPEN_ALWAYS | NW_FILE_WRITE, 0, nullptr);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(access(folder.File("\xc3\xa9t\xc3\xa9.bin").c_str(), F_OK), 0);
}

}  // namespace
}  // namespace NW::test
