/*
 * Thin routines over the POSIX file calls, holding no state of their own. Two kinds of containment
 * test are offered: one compares resolved path strings, the other lets the kernel enforce the
 * limit while it opens the file, which leaves no gap between checking and opening.
 */
#include "NWMP/NWFileSystem.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace NW {

bool nw_file_exists(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0;
}

bool nw_path_is_absolute(const char* path)
{
    // The first character is tested before the second is read, so an empty path stays within its
    // terminator.
    return path[0] == '/' || path[0] == '\\' || (path[0] != '\0' && path[1] == ':');
}

void nw_path_to_forward_slashes(char* path)
{
    // Works bytewise on UTF-8, where a backslash byte never occurs inside a longer character.
    for (char* p = path; *p != '\0'; ++p)
        if (*p == '\\') *p = '/';
}

bool nw_file_delete(const char* path) { return unlink(path) == 0; }

bool nw_is_directory(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool nw_real_path_within(const char* path, const char* folder)
{
    char real[PATH_MAX];
    char root[PATH_MAX];
    return realpath(path, real) != nullptr && realpath(folder, root) != nullptr && nw_resolved_within(real, root);
}

bool nw_resolved_within(const char* real, const char* root)
{
    size_t length = std::strlen(root);
    // The root folder itself ends with its separator.
    if (length > 0 && root[length - 1] == '/') --length;
    // The separator test rejects siblings: for root "/data", "/database/x" matches five characters
    // but continues with "b". The root itself is rejected too. Root "/" shortens to length 0 and
    // so admits any absolute path.
    return std::strncmp(real, root, length) == 0 && real[length] == '/';
}

int nw_open_beneath(int folder, const char* path)
{
    // Zeroed because openat2 rejects a nonzero mode when no file is being created.
    open_how how{};
    how.flags = O_RDONLY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    // EAGAIN: a rename elsewhere in the file system raced the lookup; a few tries settle it.
    long fd = -1;
    for (int tries = 0; tries < 8; ++tries) {
        fd = syscall(SYS_openat2, folder, path, &how, sizeof how);
        if (fd >= 0 || errno != EAGAIN) break;
    }
    return static_cast<int>(fd);
}

// EEXIST counts as success only for a directory, which also covers another process creating it
// first.
bool nw_make_dir(const char* path) { return mkdir(path, 0777) == 0 || (errno == EEXIST && nw_is_directory(path)); }

bool nw_make_dirs(const char* path)
{
    char prefix[1025];
    size_t length = std::strlen(path);
    if (length >= sizeof prefix) return false;
    std::memcpy(prefix, path, length + 1);
    // Runs through the terminator so that the last component is made too. Starting at 1 skips a
    // leading separator. "C:/a//b" creates "C:/a" and then "C:/a//b": the separators after ":" and
    // "/" are passed over.
    for (size_t i = 1; i <= length; ++i) {
        char c = prefix[i];
        if (c != '/' && c != '\\' && c != '\0') continue;
        if (prefix[i - 1] == ':' || prefix[i - 1] == '/' || prefix[i - 1] == '\\') continue;
        prefix[i] = '\0';
        bool made = nw_is_directory(prefix) || nw_make_dir(prefix);
        // Restored before the result is tested, so the next, longer prefix is whole again.
        prefix[i] = c;
        if (!made) return false;
    }
    return true;
}

int64_t nw_file_mtime(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0 ? int64_t(info.st_mtime) : -1;
}

int64_t nw_file_size(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0 ? int64_t(info.st_size) : -1;
}

const char* nw_get_module_path(const char* module, bool full, char* buffer, uint32_t size)
{
    if (size == 0) return buffer;
    buffer[0] = '\0';
    if (module != nullptr) return buffer;
    // One byte is held back for the terminator, which readlink does not write. A path longer than
    // the buffer is cut off without notice.
    ssize_t n = readlink("/proc/self/exe", buffer, size - 1);
    if (n <= 0) {
        buffer[0] = '\0';
        return buffer;
    }
    buffer[n] = '\0';
    if (!full) {
        char* slash = std::strrchr(buffer, '/');
        if (slash != nullptr) slash[1] = '\0';
    }
    return buffer;
}

}  // namespace NW
