/*
 * Starts pulls on request and keeps their routers linked under one mutex until they end.
 * PullFromSource creates a router and starts it with the address and token stored by Configure. A
 * router whose connection closes reports back through RequestLiveSync and then Remove.
 */
#include "LiveRouterList.h"

#include <cstdio>
#include <exception>

#include "LiveRouter.h"
#include "LiveStreams.h"

using namespace NW;

namespace RTMP {

LiveRouterList::~LiveRouterList()
{
    NWMutexLock lock(m_lock);
    while (!m_routers.IsEmpty()) {
        LiveRouter* router = m_routers.Begin();
        // This is the node's own Remove: it unlinks the router, without which the loop would meet
        // the deleted one again.
        router->Remove();
        delete router;
    }
}

void LiveRouterList::SetOwner(void* owner, LiveSyncRequest request)
{
    NWMutexLock lock(m_lock);
    m_owner = owner;
    m_request = request;
}

void LiveRouterList::Configure(const std::string& serviceAddress, uint16_t servicePort, const std::string& proofToken)
{
    char url[kMaxUrlLength + 1];
    // An address too long for the buffer is cut at 128 characters, not written past its end.
    std::snprintf(url, sizeof url, "rtmp://%s:%d/live", serviceAddress.c_str(), servicePort);
    NWMutexLock lock(m_lock);
    m_url = url;
    m_proofToken = proofToken;
}

int LiveRouterList::PullFromSource(const char* name)
{
    NWMutexLock lock(m_lock);
    if (LiveStreamExists(name)) return 39;
    LiveRouter* router = nullptr;
    try {
        router = new LiveRouter(this, name);
    } catch (const std::exception&) {
        return 1;
    }
    // In the list before its connection starts: a close that comes at once finds it there.
    m_routers.AddTail(router);
    int result = router->Start(m_url, m_proofToken);
    if (result != 0) {
        router->Remove();
        delete router;
    }
    return result;
}

void LiveRouterList::RequestLiveSync(const char* name)
{
    void* owner = nullptr;
    LiveSyncRequest request = nullptr;
    {
        NWMutexLock lock(m_lock);
        owner = m_owner;
        request = m_request;
    }
    // Called on copies after the lock is released, so the request function may call back into this
    // list.
    if (request != nullptr) request(owner, name);
}

void LiveRouterList::Remove(LiveRouter* router)
{
    NWMutexLock lock(m_lock);
    router->Remove();
}

uint32_t LiveRouterList::GetCount()
{
    NWMutexLock lock(m_lock);
    return m_routers.GetCount();
}

} // namespace RTMP
