/*
 * Creates the server-side connections and forwards the active count to the responder, if there is
 * one, as a status event.
 */
#include "IRDConnMgr.h"

#include "IRDConn.h"
#include "IRDResponder.h"

using namespace NW;

namespace IRD {

IRDConn* IRDConnMgr::CreateConnection() { return NewIRDConnection<IRDConn>(); }

void IRDConnMgr::Notify(uint32_t activeCount)
{
    if (m_handler != nullptr)
        m_handler->OnStatus(IRDResponder::kConnectionCount, activeCount, 0);
}

} // namespace IRD
