/*
 * Turns the events of one outgoing play connection into a local publication. Start connects the
 * player, and OnEvent then asks for the stream, publishes it here and hands each media packet to
 * the publisher. A closed connection ends the router, which takes itself off its list and deletes
 * itself.
 */
#include "LiveRouter.h"

#include "NWMP/NWLogFunctions.h"

#include "LiveRouterList.h"
#include "NetPlayer.h"
#include "PPacket.h"
#include "Publisher.h"

namespace RTMP {

LiveRouter::LiveRouter(LiveRouterList* list, const std::string& name) : m_list(list), m_name(name) {}

LiveRouter::~LiveRouter() { Unpublish(); }

int LiveRouter::Start(const std::string& url, const std::string& proofToken)
{
    m_player = std::make_unique<NetPlayer>();
    int result = m_player->Init(this);
    if (result != 0) return result;
    return m_player->Connect(url, proofToken) == 1 ? 0 : 25;
}

void LiveRouter::Unpublish()
{
    if (m_publisher == nullptr) return;
    m_publisher->Unpublish();
    m_publisher.reset();
}

int LiveRouter::PublishLocally()
{
    // A repeated play start reuses the publisher, which first gives up its earlier publication.
    if (m_publisher != nullptr) m_publisher->Unpublish();
    else m_publisher = std::make_unique<Publisher>();
    m_publisher->SetName(m_name.c_str(), this);
    if (m_publisher->Publish() != 0) return 0;
    m_publisher.reset();
    return 25;
}

int LiveRouter::OnEvent(uint32_t event, int value, const void* object)
{
    switch (event) {
    case kConnectResult: return value;
    case kStreamCreated: m_player->Play(m_name, -2, -1); return 0;
    case kPlayStarted:
        if (PublishLocally() == 0) return 0;
        // Published here by someone else meanwhile: this pull has nothing to carry.
        NW::nw_log_warning(__FILE__, __LINE__, "RTMP::LiveRouter::OnEvent",
                       "\"%s\" is already published here: its pull ends", m_name.c_str());
        m_player->Close();
        return 25;
    case kPlayStopped: m_player->Close(); return 0;
    case kMedia:
        // Media that comes before the local publication exists is dropped.
        if (m_publisher != nullptr) m_publisher->OnPacket(*static_cast<const PPacket*>(object));
        return 0;
    case kConnectionClosed:
        // The source announces the stream again while it has it.
        m_list->RequestLiveSync(m_name.c_str());
        Unpublish();
        // The list holds a plain pointer, so the router is unlinked before it is deleted; after
        // the delete no member may be touched.
        m_list->Remove(this);
        delete this;
        return 0;
    default: return 0;
    }
}

} // namespace RTMP
