/*
 * Passes a player's requests on to the publisher it is attached to, and drops them while there is
 * none. m_lock guards the link, the waiting flag and the stream pointer. Where the map's lock is
 * needed too, it is taken second; the reverse order elsewhere could deadlock.
 */
#include "Subscriber.h"

#include "LiveStreams.h"
#include "Publisher.h"

using namespace NW;

namespace RTMP {

int Subscriber::Bind(FLVUtils::FLVPlayerHandler* stream)
{
    NWMutexLock lock(m_lock);
    m_stream = stream;
    return 0;
}

int Subscriber::Subscribe(const char* name, bool wait)
{
    NWMutexLock lock(m_lock);
    m_name = name;
    NWMutexLock live(LiveSyncLock());
    // Attached under the map's lock: the publisher cannot leave the map and end meanwhile.
    if (Publisher* publisher = LiveStreams::Find(name)) {
        // A result of 0 is a refusal, and the player is then not put on the waiting list, even
        // with wait.
        if (publisher->AddSubscriber(shared_from_this()) == 0) return 25;
        m_publisher = publisher;
        return 0;
    }
    if (wait) {
        LiveStreams::AddWaiting(shared_from_this());
        m_waiting = true;
    }
    return 25;
}

bool Subscriber::IsAttached()
{
    NWMutexLock lock(m_lock);
    return m_publisher != nullptr;
}

void Subscriber::SendHeaders()
{
    NWMutexLock lock(m_lock);
    if (m_publisher != nullptr) m_publisher->SendHeaders(*this);
}

void Subscriber::StartDelivery()
{
    NWMutexLock lock(m_lock);
    if (m_publisher != nullptr) m_publisher->StartDelivery(*this);
}

void Subscriber::DeliverFrom(uint32_t position, uint32_t kind)
{
    NWMutexLock lock(m_lock);
    if (m_publisher != nullptr) m_publisher->DeliverTo(*this, position, kind);
}

void Subscriber::DeliverNext(uint32_t position, uint32_t kind)
{
    // Adding 1 to the marker would pass on a number that no longer means "none".
    if (position == FLVUtils::FLVPlayerHandler::kNoPosition) return;
    DeliverFrom(position + 1, kind);
}

void Subscriber::Detach(bool report)
{
    NWMutexLock lock(m_lock);
    if (m_waiting) {
        NWMutexLock live(LiveSyncLock());
        LiveStreams::RemoveWaiting(this);
        m_waiting = false;
    }
    if (m_publisher == nullptr) return;
    m_publisher->RemoveSubscriber(this);
    // Cleared before the report, so a repeated Detach returns early and posts no second stop.
    m_publisher = nullptr;
    if (report && m_stream != nullptr) m_stream->PostStop();
}

void Subscriber::Unbind()
{
    // Detach takes and frees m_lock itself, so it runs before the lock below.
    Detach(false);
    NWMutexLock lock(m_lock);
    m_stream = nullptr;
}

} // namespace RTMP
