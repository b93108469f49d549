#pragma once
// One edge pull: plays a live stream of the source over an outgoing connection and republishes
// it here under the same name. As the local publisher's stream it ignores every notification.
#include <cstdint>
#include <memory>
#include <string>

#include "NWMP/NWNodeList.h"

#include "FLVPlayerHandler.h"
#include "IRPCHandler.h"

namespace RTMP {

class LiveRouterList;
class NetPlayer;
class Publisher;

class LiveRouter : public FLVUtils::FLVPlayerHandler, public NW::NWNodeList::Node, public IRPCHandler {
public:
    LiveRouter(LiveRouterList* list, const std::string& name);
    ~LiveRouter() override;

    // 0, the error of NetPlayer::Init, or 25 when the connection cannot be started.
    int Start(const std::string& url, const std::string& proofToken);
    const std::string& Name() const { return m_name; }

    int OnEvent(uint32_t event, int value, const void* object) override;

    void OnPlayStart(bool) override {}
    void OnStop() override {}
    void SendPacket(const PPacket&, uint32_t, uint32_t, uint32_t) override {}
    void PostDelivery(uint32_t, uint32_t) override {}
    void DeliverFrom(uint32_t, uint32_t) override {}
    void PostStop() override {}

private:
    int PublishLocally();
    void Unpublish();

    LiveRouterList* m_list;
    std::string m_name;
    std::unique_ptr<NetPlayer> m_player;
    std::unique_ptr<Publisher> m_publisher;
};

} // namespace RTMP
