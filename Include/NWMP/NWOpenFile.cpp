/*
 * Translates Windows-style flags into one POSIX open call plus follow-up steps on the path and
 * descriptor; the UTF-16 entry point converts its path and then takes the same route.
 */
#include "NWMP/NWOpenFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "NWMP/NWTextCodec.h"

namespace NW {

namespace {

// Asks for all the bits, because the creation modes overlap: NW_FILE_OPEN_ALWAYS (0x100) alone
// must not pass for NW_FILE_CREATE_ALWAYS (0x300).
bool Has(uint32_t flags, uint32_t bits) { return (flags & bits) == bits; }

}  // namespace

int nw_open_file(const char* path, uint32_t flags, uint32_t, const void*)
{
    int mode = (flags & NW_FILE_WRITE) ? O_WRONLY : (flags & NW_FILE_READ_WRITE) ? O_RDWR : O_RDONLY;
    // The two-bit modes are tested first, since 0x500 and 0x300 both contain the 0x100 tested
    // further down.
    if (Has(flags, NW_FILE_CREATE_NEW))
        mode |= O_CREAT | O_EXCL;
    else if (Has(flags, NW_FILE_CREATE_ALWAYS))
        mode |= O_CREAT | O_TRUNC;
    else if (flags & NW_FILE_OPEN_ALWAYS)
        mode |= O_CREAT;
    else if (flags & NW_FILE_TRUNCATE)
        mode |= O_TRUNC;
    if (flags & NW_FILE_WRITE_THROUGH) mode |= O_DSYNC;
    int fd = open(path, mode | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    // The name goes at once; the open descriptor keeps the data until it is closed.
    if (flags & (NW_FILE_TEMPORARY | NW_FILE_DELETE_ON_CLOSE)) unlink(path);
    if (flags & NW_FILE_RANDOM) posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    if (flags & NW_FILE_SEQUENTIAL) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // This is a single seek, not O_APPEND: later writes go wherever the position then is.
    if ((flags & NW_FILE_APPEND) && lseek(fd, 0, SEEK_END) < 0) {
        // close may change errno, so the seek's error is kept for the caller.
        int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

int nw_open_file_w(const char16_t* path, uint32_t flags, uint32_t shareMode, const void* security)
{
    NWUtf8Codec& codec = NWUtf8Codec::Shared();
    int size = codec.ToNarrow(nullptr, path, 0);
    if (size < 0) {
        errno = EINVAL;
        return -1;
    }
    std::vector<char> narrow(size_t(size) + 1);
    codec.ToNarrow(narrow.data(), path, size + 1);
    return nw_open_file(narrow.data(), flags, shareMode, security);
}

}  // namespace NW
