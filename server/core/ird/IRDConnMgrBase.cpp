/*
 * Gives both kinds of connection manager their limits, and broadcasts commands.
 */
#include "IRDConnMgrBase.h"

#include "IRDConnBase.h"

namespace IRD {

IRDConnMgrBase::IRDConnMgrBase(const char* className, uint32_t headLimit)
    : ConnMgrBase({className, kCheckPeriodMs, kDefaultIdleLimit, kDefaultAgeLimit, headLimit, false})
{
}

void IRDConnMgrBase::Broadcast(const IRDMCmd& command)
{
    // Held throughout, so that m_live does not change during the walk.
    NW::NWMutexLock lock(m_lock);
    ForEachIn<IRDConnBase>(m_live, [&](IRDConnBase* c) { c->Send(command); });
}

} // namespace IRD
