/*
 * Creates outgoing connections under the manager's lock, files each in the connecting list, and
 * starts the manager once its base has attached.
 */
#include "NetConnOutMgr.h"

#include "NetConnOut.h"

using namespace NW;

namespace RTMP {

namespace {

// The outgoing connections have no head limit: their head is their own connect.
constexpr ServerConn::ConnMgrBase::Defaults kDefaults{"RTMP::NetConnOutMgr", NetConnOutMgr::kCheckPeriodMs,
                                                      NetConnOutMgr::kIdleLimit, NetConnOutMgr::kAgeLimit, 0, true};

} // namespace

NetConnOutMgr::NetConnOutMgr() : ConnMgrBase(kDefaults) {}

int NetConnOutMgr::Init(NWTaskMgr* tasks, NWTimerMgr* timers)
{
    int result = ConnMgrBase::Init(tasks, timers, "NetConnOutMgr");
    if (result == 0) Start();
    return result;
}

NetConnOut* NetConnOutMgr::CreateConnection()
{
    NWMutexLock lock(m_lock);
    try {
        NetConnOut* connection = NewConnection<NetConnOut>(this);
        m_connecting.AddTail(connection);
        return connection;
    } catch (const std::exception&) {
        // An exception from creating or filing the connection ends here, so the caller must test
        // for null before using the result.
        return nullptr;
    }
}

} // namespace RTMP
