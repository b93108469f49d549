/*
 * Keeps one process-wide record of which publisher holds each stream name and which subscribers
 * wait for a name. The free functions take the lock themselves, while those in the inner namespace
 * rely on the caller holding it, so that a lookup and the change that follows it can be one step.
 */
#include "LiveStreams.h"

#include <algorithm>
#include <map>
#include <string>

#include "Subscriber.h"

namespace RTMP {

namespace {

struct LiveState {
    NW::NWMutex lock;
    std::map<std::string, Publisher*> streams;
    std::vector<std::shared_ptr<Subscriber>> waiting;
    PublishHook publishHook = nullptr;
};

LiveState& State()
{
    static LiveState* state = new LiveState;  // lives for the process: publishers may end late
    return *state;
}

} // namespace

NW::NWMutex& LiveSyncLock() { return State().lock; }

bool LiveStreamExists(const char* name)
{
    NW::NWMutexLock lock(LiveSyncLock());
    return State().streams.count(name) != 0;
}

uint32_t ForEachLiveStream(void (*function)(void* argument, const char* name), void* argument)
{
    NW::NWMutexLock lock(LiveSyncLock());
    // The function runs under the lock while the map is being walked, so it must not add or remove
    // streams.
    for (const auto& entry : State().streams) function(argument, entry.first.c_str());
    return static_cast<uint32_t>(State().streams.size());
}

void SetPublishHook(PublishHook hook)
{
    NW::NWMutexLock lock(LiveSyncLock());
    State().publishHook = hook;
}

namespace LiveStreams {

Publisher* Find(const char* name)
{
    auto it = State().streams.find(name);
    return it == State().streams.end() ? nullptr : it->second;
}

bool Insert(const char* name, Publisher* publisher)
{
    // The first publisher of a name keeps it: emplace leaves an existing entry alone, and the hook
    // hears only of names that were really added.
    if (!State().streams.emplace(name, publisher).second) return false;
    if (State().publishHook != nullptr) State().publishHook(name);
    return true;
}

void Erase(const char* name, Publisher* publisher)
{
    auto it = State().streams.find(name);
    // The pointer is compared too, so a publisher that never got the name, or lost it, cannot
    // remove the entry of the one that holds it now.
    if (it != State().streams.end() && it->second == publisher) State().streams.erase(it);
}

void AddWaiting(const std::shared_ptr<Subscriber>& subscriber)
{
    auto& waiting = State().waiting;
    if (std::find(waiting.begin(), waiting.end(), subscriber) == waiting.end()) waiting.push_back(subscriber);
}

void RemoveWaiting(const Subscriber* subscriber)
{
    auto& waiting = State().waiting;
    waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                                 [subscriber](const auto& entry) { return entry.get() == subscriber; }),
                  waiting.end());
}

std::vector<std::shared_ptr<Subscriber>> TakeWaiting(const char* name)
{
    std::vector<std::shared_ptr<Subscriber>> moved;
    auto& waiting = State().waiting;
    // With waiting names a, b, a, taking "a" returns both in their order and leaves b. The
    // returned shared pointers keep the subscribers alive once they are out of the list.
    for (auto it = waiting.begin(); it != waiting.end();) {
        if ((*it)->Name() == name) {
            moved.push_back(*it);
            it = waiting.erase(it);
        } else {
            ++it;
        }
    }
    return moved;
}

} // namespace LiveStreams

} // namespace RTMP
