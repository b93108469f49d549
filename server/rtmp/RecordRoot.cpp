/*
 * Keeps one process-wide folder behind a lock, taken at first use from the running program's path,
 * or "./" when that cannot be read, until a caller sets another.
 */
#include "RecordRoot.h"

#include <unistd.h>

#include "NWMP/NWMutex.h"

namespace RTMP {

namespace {

NW::NWMutex& RootLock()
{
    static NW::NWMutex lock;
    return lock;
}

std::string& Root()
{
    static std::string root = [] {
        char path[4096];
        ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
        if (length <= 0) return std::string("./");
        std::string folder(path, static_cast<size_t>(length));
        return folder.substr(0, folder.rfind('/') + 1);
    }();
    return root;
}

} // namespace

std::string RecordRoot()
{
    NW::NWMutexLock lock(RootLock());
    return Root();
}

void SetRecordRoot(const std::string& folder)
{
    NW::NWMutexLock lock(RootLock());
    // An empty folder stays empty instead of becoming "/", the file system root.
    Root() = folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

} // namespace RTMP
