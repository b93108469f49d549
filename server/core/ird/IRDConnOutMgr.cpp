/*
 * Makes client connections and relays the manager's count changes and ended connections to the
 * observer, when there is one.
 */
#include "IRDConnOutMgr.h"

#include "IRDConnOut.h"
#include "IRDEventHandler.h"

using namespace NW;

namespace IRD {

IRDConnOut* IRDConnOutMgr::CreateConnection() { return NewIRDConnection<IRDConnOut>(); }

void IRDConnOutMgr::Notify(uint32_t activeCount)
{
    if (m_observer != nullptr)
        m_observer->OnEvent(IEventHandler::kConnectionCountChanged, activeCount, 0);
}

void IRDConnOutMgr::OnEnded(ServerConn::Connection* connection)
{
    // The cast relies on every connection here being an IRDConnBase.
    if (m_observer != nullptr)
        m_observer->OnConnectionEnded(static_cast<IRDConnBase*>(connection));
}

} // namespace IRD
