/*
 * Adds the HTTP part to the shared connection manager: the list of filters searched by path, the
 * limits for pending heads and for request bodies, and the connection count passed to an observer.
 * The overrides create connections, make room when one joins and check the body limit, while the
 * filter list is searched and extended under m_lock.
 */
#include "HTTPConnMgr.h"

#include <strings.h>
#include <sys/resource.h>

#include <algorithm>

#include "IHTTPHandler.h"

using namespace NW;

namespace HTTP {

namespace {

uint32_t DefaultHeadsPendingLimit()
{
    // A quarter of the descriptor limit, kept within 16 and 65536: 1024 gives 256, 40 gives 16 and
    // an unlimited value gives 65536.
    rlimit limit{};
    uint64_t descriptors = getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
    return static_cast<uint32_t>(std::clamp<uint64_t>(descriptors / 4, 16, 65536));
}

constexpr ServerConn::ConnMgrBase::Defaults kDefaults{"HTTP::HTTPConnMgr", HTTPConnMgr::kCheckPeriodMs,
                                                      HTTPConnMgr::kIdleLimit, HTTPConnMgr::kAgeLimit,
                                                      HTTPConnMgr::kHeadLimit, false};

HTTPFilter* FirstFilter(const TNodeList<HTTPFilter>& list) { return list.IsEmpty() ? nullptr : list.Begin(); }

} // namespace

HTTPConnMgr::HTTPConnMgr() : ConnMgrBase(kDefaults), m_headsPendingLimit(DefaultHeadsPendingLimit()) {}

int HTTPConnMgr::Init(NWTaskMgr* tasks, NWTimerMgr* timers, IHTTPHandler* observer)
{
    // Set before Start, so that Notify finds the observer from the first count on.
    m_observer = observer;
    int result = ConnMgrBase::Init(tasks, timers, "HTTPConnMgr");
    if (result == 0) Start();
    return result;
}

HTTPConn* HTTPConnMgr::CreateConnection() { return NewConnection<HTTPConn>(); }

void HTTPConnMgr::Notify(uint32_t liveCount)
{
    if (m_observer != nullptr) m_observer->OnConnectionCount(liveCount);
}

void HTTPConnMgr::OnJoining(ServerConn::Connection*)
{
    // At the limit, the first live connection for which EndHead succeeds is asked to close, at
    // most one per join. The joining connection itself is not refused.
    if (m_headsPending < m_headsPendingLimit) return;
    for (ServerConn::Connection* c = m_live.IsEmpty() ? nullptr : m_live.Begin(); c != nullptr; c = m_live.NextOf(c)) {
        if (!EndHead(c)) continue;
        c->PostClose();
        break;
    }
}

void HTTPConnMgr::CheckOwn(uint32_t now, ServerConn::Connection* connection)
{
    // The head's limit is the shared one; a request body has its own, also counted from the start.
    auto* c = static_cast<HTTPConn*>(connection);
    // With a limit of 60 seconds, a head that took 10 leaves 50 for the body.
    if (c->GetPhase() == HTTPConn::kPhaseBody && Due(now, c->GetStartTime(), m_bodyLimit)) c->PostClose();
}

void HTTPConnMgr::AddFilter(HTTPFilter* filter)
{
    NWMutexLock lock(m_lock);
    // Names are compared without case; a second filter of the same name is ignored and the first
    // stays.
    for (HTTPFilter* f = FirstFilter(m_filters); f != nullptr; f = m_filters.NextOf(f))
        if (strcasecmp(f->GetName().c_str(), filter->GetName().c_str()) == 0) return;
    m_filters.AddTail(filter);
}

HTTPFilter* HTTPConnMgr::FindFilter(const char* path)
{
    NWMutexLock lock(m_lock);
    // The first match in the order of adding wins, so a filter for a narrower path must be added
    // before a broader one.
    for (HTTPFilter* f = FirstFilter(m_filters); f != nullptr; f = m_filters.NextOf(f))
        if (f->Matches(path)) return f;
    return nullptr;
}

void HTTPConnMgr::SetBodyLimit(uint32_t seconds)
{
    NWMutexLock lock(m_lock);
    m_bodyLimit = seconds;
}

void HTTPConnMgr::SetHeadsPendingLimit(uint32_t connections)
{
    NWMutexLock lock(m_lock);
    // At least 1, because with 0 OnJoining would look for a connection to close even when no head
    // is pending.
    m_headsPendingLimit = std::max<uint32_t>(1, connections);
}

uint32_t HTTPConnMgr::GetHeadsPending()
{
    NWMutexLock lock(m_lock);
    return m_headsPending;
}

} // namespace HTTP
