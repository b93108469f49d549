#pragma once
// The process-wide live-stream map: stream name to the publisher that holds it, and the
// subscribers waiting for a name, both under one lock.
#include <cstdint>
#include <memory>
#include <vector>

#include "NWMP/NWMutex.h"

namespace RTMP {

class Publisher;
class Subscriber;

NW::NWMutex& LiveSyncLock();
bool LiveStreamExists(const char* name);
// Calls the function with the argument and each published name; returns the count.
uint32_t ForEachLiveStream(void (*function)(void* argument, const char* name), void* argument);
// Called with every name a publisher registers, under the LiveSync lock (LiveSync announces it
// to the edges); the server program installs it.
using PublishHook = void (*)(const char* name);
void SetPublishHook(PublishHook hook);

namespace LiveStreams {
// LiveSync lock held by the caller for all of these.
Publisher* Find(const char* name);
// Also tells the publish hook.
bool Insert(const char* name, Publisher* publisher);
void Erase(const char* name, Publisher* publisher);
void AddWaiting(const std::shared_ptr<Subscriber>& subscriber);
void RemoveWaiting(const Subscriber* subscriber);
// Moves out every waiting subscriber whose name equals the name exactly.
std::vector<std::shared_ptr<Subscriber>> TakeWaiting(const char* name);
} // namespace LiveStreams

} // namespace RTMP
