/*
 * Wraps a POSIX descriptor in an object whose state is either open (m_fd at least 0) or closed
 * (-1). Open translates the C mode letters into flags, and the transfer calls then work at the
 * descriptor's own position. Most failures pass through Fail, which reads errno, so no other
 * system call may come between the failing call and it.
 */
#include "NWMP/NWFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "NWMP/NWOpenFile.h"
#include "NWMP/NWTextCodec.h"
#include "NWMP/NWWin32Error.h"

namespace NW {

namespace {

// The Windows number GetLastError would give for errno.
int LastErrorCode()
{
    return errno == ENOENT ? 2 : int(nw_win32_error_from_errno(errno));  // ERROR_FILE_NOT_FOUND
}

int64_t SizeOf(int fd)
{
    struct stat info;
    return fstat(fd, &info) == 0 ? int64_t(info.st_size) : 0;
}

// The first call measures and the second converts into a buffer one larger than that size. A size
// of zero or less yields an empty string.
std::vector<char> Narrow(const char16_t* text)
{
    NWUtf8Codec& codec = NWUtf8Codec::Shared();
    int size = codec.ToNarrow(nullptr, text, 0);
    std::vector<char> narrow(size_t(size > 0 ? size : 0) + 1, '\0');
    if (size > 0) codec.ToNarrow(narrow.data(), text, size + 1);
    return narrow;
}

}  // namespace

NWFileBase::~NWFileBase() = default;

NWFile::NWFile() = default;

NWFile::~NWFile() { Close(); }

int NWFile::Fail(const char* format)
{
    m_lastError = NWString::FormatNew(format, LastErrorCode());
    return -1;
}

// The old file is closed first, so a failed open leaves the object closed. The path is replaced
// only on success.
int NWFile::Open(const char* path, const char* mode)
{
    Close();
    uint32_t flags;
    // "rb+" gives read-write with open-or-create, "w+b" read-write with truncation, "wb"
    // write-only with truncation, and "rb" flags 0.
    bool plus = std::strchr(mode, '+') != nullptr;
    if (plus)
        flags = NW_FILE_READ_WRITE | (mode[0] == 'w' ? NW_FILE_CREATE_ALWAYS : NW_FILE_OPEN_ALWAYS);
    else if (mode[0] == 'w')
        flags = NW_FILE_WRITE | NW_FILE_CREATE_ALWAYS;
    else
        flags = 0;
    int fd = nw_open_file(path, flags, 3, nullptr);
    if (fd < 0) {
        m_lastError = NWString::FormatNew("Failed to open file \"%s\" with \"%s\" mode![Error code : %d]", path, mode,
                                          LastErrorCode());
        return -1;
    }
    m_fd = fd;
    m_path = path;
    m_openFlags = flags;
    // A file just truncated for writing is known to be empty, so fstat is skipped.
    m_sizeAtOpen = flags == (NW_FILE_WRITE | NW_FILE_CREATE_ALWAYS) ? 0 : SizeOf(fd);
    m_size = m_sizeAtOpen;
    return 0;
}

int NWFile::OpenW(const char16_t* path, const char16_t* mode)
{
    return Open(Narrow(path).data(), Narrow(mode).data());
}

int64_t NWFile::Read(void* buffer, uint32_t count)
{
    if (m_fd < 0) {
        // No system call has failed here, so errno is set by hand to give Fail a number to report.
        errno = EBADF;
        return Fail("Invalid disk file handler![Error code : %d]");
    }
    ssize_t n;
    // A signal may interrupt the read before any data arrives; that is retried, not reported. The
    // result can be less than count, and 0 means end of file.
    do n = read(m_fd, buffer, count);
    while (n < 0 && errno == EINTR);
    return n < 0 ? Fail("Read error occured![Error code : %d]") : int64_t(n);
}

int64_t NWFile::Write(const void* buffer, uint32_t count)
{
    if (m_fd < 0) {
        errno = EBADF;
        return Fail("Invalid disk file handler![Error code : %d]");
    }
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    uint32_t written = 0;
    // write may accept only part of the data: with 10 bytes of which 6 are taken, the next round
    // offers the remaining 4.
    while (written < count) {
        ssize_t n = write(m_fd, bytes + written, count - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Fail("Write error occured![Error code : %d]");
        written += uint32_t(n);
    }
    // Asked of the system, not added up, because a write inside the file need not make it longer.
    m_size = SizeOf(m_fd);
    return written;
}

int64_t NWFile::Seek(int64_t distance, int origin)
{
    if (m_fd < 0) {
        errno = EBADF;
        return Fail("Invalid disk file handler![Error code : %d]");
    }
    // An origin that is neither kCurrent nor kEnd counts from the beginning.
    int whence = origin == kCurrent ? SEEK_CUR : origin == kEnd ? SEEK_END : SEEK_SET;
    off_t position = lseek(m_fd, off_t(distance), whence);
    return position < 0 ? Fail("Seek error occured![Error code : %d]") : int64_t(position);
}

int64_t NWFile::Tell()
{
    if (m_fd < 0) {
        errno = EBADF;
        return Fail("Invalid disk file handler![Error code : %d]");
    }
    return int64_t(lseek(m_fd, 0, SEEK_CUR));
}

int NWFile::Flush()
{
    if (m_fd < 0) {
        errno = EBADF;
        return Fail("Invalid disk file handler![Error code : %d]");
    }
    return fsync(m_fd) == 0 ? 0 : Fail("Reach the end of file, data may be lost![Error code : %d]");
}

void NWFile::Close()
{
    // Makes repeated calls harmless. The path and sizes are kept, and Delete relies on the path
    // after closing.
    if (m_fd < 0) return;
    close(m_fd);
    m_fd = -1;
    m_openFlags = 0;
}

int NWFile::Delete()
{
    Close();
    if (unlink(m_path.c_str()) != 0) return Fail("Failed to delete file![Error code : %d]");
    return 0;
}

// Finds the end by seeking there and then restores the position. A closed file reports false.
bool NWFile::IsEof()
{
    if (m_fd < 0) return false;
    off_t position = lseek(m_fd, 0, SEEK_CUR);
    off_t end = lseek(m_fd, 0, SEEK_END);
    lseek(m_fd, position, SEEK_SET);
    return position == end;
}

}  // namespace NW
