#include "IRDConnOutMgr.h"

#include "IRDConnOut.h"
#include "IRDEventHandler.h"

using namespace NW;

namespace IRD {

IRDConnOut* IRDConnOutMgr::CreateConnection() { return NewConnection<IRDConnOut>(); }

void IRDConnOutMgr::Notify(uint32_t activeCount)
{
    if (m_observer != nullptr)
        m_observer->OnEvent(IEventHandler::kConnectionCountChanged, activeCount, 0);
}

void IRDConnOutMgr::OnEnded(IRDConnBase* connection)
{
    if (m_observer != nullptr)
        m_observer->OnConnectionEnded(connection);
}

} // namespace IRD
