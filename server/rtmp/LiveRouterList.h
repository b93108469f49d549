#pragma once
// The edge's active pulls, one LiveRouter per stream name announced by the source. The LiveSync
// client owns the list and hears, through the request function it installs, each pull that ends.
#include <cstdint>
#include <string>

#include "NWMP/NWMutex.h"
#include "NWMP/NWNodeList.h"

namespace RTMP {

class LiveRouter;

class LiveRouterList {
public:
    static constexpr size_t kMaxUrlLength = 128;
    // Asks the source to announce the name again; installed by the LiveSync client.
    using LiveSyncRequest = int (*)(void* owner, const char* name);

    LiveRouterList() = default;
    ~LiveRouterList();
    LiveRouterList(const LiveRouterList&) = delete;
    LiveRouterList& operator=(const LiveRouterList&) = delete;

    void SetOwner(void* owner, LiveSyncRequest request);
    // The source's RTMP service, and the token of the keyed proof that its "connect" admits.
    void Configure(const std::string& serviceAddress, uint16_t servicePort, const std::string& proofToken);
    // 39 when the name is live here already, 1 when no router can be made, the error of the
    // player's Init, 25 when the connection cannot be started, 0 when the pull has started.
    int PullFromSource(const char* name);

    // The routers' side.
    void RequestLiveSync(const char* name);
    void Remove(LiveRouter* router);
    uint32_t GetCount();

private:
    NW::NWMutex m_lock;
    NW::TNodeList<LiveRouter> m_routers;
    void* m_owner = nullptr;
    LiveSyncRequest m_request = nullptr;
    std::string m_url;
    std::string m_proofToken;
};

} // namespace RTMP
