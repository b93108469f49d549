/*
 * Ties /admin requests to their HTTP connections. Handle makes one AdminRequest per request and
 * stores it as the connection's context; the later callbacks fetch it from there and do nothing
 * when there is none. The lock covers the statistics manager pointer, which each request copies
 * when it is made.
 */
#include "AdminFilter.h"

#include <strings.h>

#include <exception>

#include "AdminAccess.h"
#include "AdminRequest.h"
#include "HTTPConn.h"
#include "HTTPMsg.h"

namespace HTTP {

namespace {

AdminRequest* RequestOf(HTTPConn* connection) { return static_cast<AdminRequest*>(connection->GetContext()); }

} // namespace

void AdminFilter::SetConnMgr(NW::NWConnStatsMgr* stats)
{
    NW::NWMutexLock hold(m_lock);
    m_stats = stats;
}

bool AdminFilter::Matches(const char* path) { return strncasecmp(path, "/admin", 6) == 0; }

int AdminFilter::Handle(HTTPMsg& request, NW::NWTask*, HTTPConn* connection)
{
    NW::NWMutexLock hold(m_lock);
    // One key guards /admin and the AdminSvr module alike.
    bool authorised = RTMP::AdminSvrAdmitted(request.GetQueryArg("token"), RTMP::IsLoopback(request.GetRemoteAddress()));
    AdminRequest* admin = nullptr;
    try {
        admin = new AdminRequest(connection, m_stats);
    } catch (const std::exception&) {
        return 1;
    }
    // The context has to be set before Start, because the event Start posts finds its request
    // through it.
    connection->SetContext(admin);
    admin->Start(request, authorised);
    return 0;
}

void AdminFilter::OnBody(NW::NWBuffer& received, HTTPConn* connection)
{
    if (AdminRequest* admin = RequestOf(connection)) admin->OnBody(received);
}

void AdminFilter::OnEvent(uint32_t argument, void*, uint32_t, HTTPConn* connection)
{
    if (AdminRequest* admin = RequestOf(connection)) admin->OnAnswer(static_cast<uint8_t>(argument));
}

void AdminFilter::OnSent(HTTPConn* connection)
{
    if (AdminRequest* admin = RequestOf(connection)) admin->OnSent();
}

// Takes the request out of the connection before deleting it; without one this deletes null, which
// does nothing.
void AdminFilter::OnClose(HTTPConn* connection) { delete static_cast<AdminRequest*>(connection->SetContext(nullptr)); }

} // namespace HTTP
