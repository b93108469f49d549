#include "HTTPFileTable.h"

#include <unistd.h>

#include <map>
#include <mutex>

#include "HTTPFile.h"

namespace HTTP {

namespace {

// The file system is case-sensitive here: the key is the exact path.
std::map<std::string, std::shared_ptr<HTTPFile>>& Table()
{
    static std::map<std::string, std::shared_ptr<HTTPFile>> table;
    return table;
}

std::mutex& TableLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

std::shared_ptr<HTTPFile> HTTPFileTable::Open(const std::string& path, int fd, const struct stat& info,
                                              HTTPFileHandler* handler)
{
    std::lock_guard<std::mutex> hold(TableLock());
    std::shared_ptr<HTTPFile>& entry = Table()[path];
    if (entry && entry->Is(info)) {
        close(fd);
    } else {
        auto file = std::make_shared<HTTPFile>();
        if (!file->Open(path, fd, info)) {
            if (!entry) Table().erase(path);
            return nullptr;
        }
        entry = file;
    }
    if (!entry->Handlers().Contains(handler)) entry->Handlers().AddTail(handler);
    handler->OnFileReady();
    return entry;
}

void HTTPFileTable::Release(std::shared_ptr<HTTPFile>& file, HTTPFileHandler* handler)
{
    if (!file) return;
    std::lock_guard<std::mutex> hold(TableLock());
    if (file->Handlers().Contains(handler)) file->Handlers().Remove(handler);
    auto found = Table().find(file->GetPath());
    bool entered = found != Table().end() && found->second == file;
    file.reset();
    // Only the table's own reference left: the file closes. A replaced file closes with its last
    // request, without the table.
    if (entered && found->second.use_count() == 1) Table().erase(found);
}

size_t HTTPFileTable::GetOpenCount()
{
    std::lock_guard<std::mutex> hold(TableLock());
    return Table().size();
}

} // namespace HTTP
