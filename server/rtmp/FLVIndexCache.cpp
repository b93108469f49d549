#include "FLVIndexCache.h"

#include <sys/stat.h>

#include <map>
#include <string>

#include "NWMP/NWMutex.h"

namespace FLVUtils {

namespace {

NW::NWMutex& CacheLock()
{
    static NW::NWMutex lock;
    return lock;
}

// Keyed by the exact index path: two names that differ in case are two files here.
std::map<std::string, std::shared_ptr<FLVIndex>>& Cache()
{
    static std::map<std::string, std::shared_ptr<FLVIndex>> cache;
    return cache;
}

void Forget(const std::string& name, const FLVIndex* index)
{
    NW::NWMutexLock hold(CacheLock());
    auto it = Cache().find(name);
    if (it != Cache().end() && it->second.get() == index) Cache().erase(it);
}

} // namespace

std::shared_ptr<FLVIndex> FLVIndexCache::Acquire(const char* media, const char* index, FLVPlayerHandler* handler)
{
    std::shared_ptr<FLVIndex> entry;
    FLVPlayerHandler* builder = handler;
    {
        NW::NWMutexLock hold(CacheLock());
        auto it = Cache().find(index);
        if (it != Cache().end()) {
            entry = it->second;
        } else {
            entry = std::make_shared<FLVIndex>();
            if (entry->OpenMedia(media) != 0) return nullptr;
            Cache()[index] = entry;
            // Built below, outside the lock; later players wait for it.
            entry->AddHandler(handler, false);
            handler = nullptr;
        }
    }
    if (handler != nullptr) {
        entry->AddHandler(handler, true);
        return entry;
    }
    struct stat info;
    int result = stat(index, &info) == 0 ? entry->Load(media, index, true) : entry->BuildIndex(media, index, true);
    if (result != 0) {
        // Players that came meanwhile hear of the failure; nobody gets this entry again.
        Forget(index, entry.get());
        entry->RemoveHandler(builder);
        entry->SetReady(false);
        return nullptr;
    }
    entry->SetReady(true);
    return entry;
}

void FLVIndexCache::Release(std::shared_ptr<FLVIndex>& index, FLVPlayerHandler* handler)
{
    if (!index) return;
    NW::NWMutexLock hold(CacheLock());
    index->RemoveHandler(handler);
    auto it = Cache().find(index->IndexName());
    FLVIndex* mine = index.get();
    index.reset();
    if (it != Cache().end() && it->second.get() == mine && it->second.use_count() <= 1) Cache().erase(it);
}

} // namespace FLVUtils
