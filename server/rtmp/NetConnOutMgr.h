#pragma once
// The manager of the process's outgoing RTMP connections: the shared lists and checks, with a
// list of connections still connecting, and a check every 10 seconds, while any is active, that
// closes a connection idle for an hour or connected for three hours.
#include <cstdint>

#include "NWMP/NWNodeList.h"

#include "ConnMgrBase.h"

namespace NW {
class NWTaskMgr;
class NWTimerMgr;
} // namespace NW

namespace RTMP {

class NetConnOut;

class NetConnOutMgr : public ServerConn::ConnMgrBase {
public:
    static constexpr uint32_t kCheckPeriodMs = 10000;
    static constexpr uint32_t kIdleLimit = 3600;
    static constexpr uint32_t kAgeLimit = 10800;

    NetConnOutMgr();

    // Runs the manager once it has attached.
    int Init(NW::NWTaskMgr* tasks, NW::NWTimerMgr* timers);
    // A new connection in the connecting list; null when none can be had.
    NetConnOut* CreateConnection();

private:
    NW::TNodeList<ServerConn::Connection> m_connecting;
};

} // namespace RTMP
